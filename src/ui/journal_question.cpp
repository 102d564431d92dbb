/*
 * Asks, modal to the window, whether to set a damaged undo journal aside; other journal errors,
 * and a No answer, fall back to the log's handling.
 */
#include "ui/journal_question.h"

#include "ui/question.h"

namespace corvasta::ui {

JournalReports::Unread WindowJournalReports::RunWithoutJournal(const JournalError& error) {
  if (error.damaged_file().empty()) return LogJournalReports::RunWithoutJournal(error);
  const Question question{QStringLiteral("%1\n\nKeep the damaged journal aside (renamed) and begin a new undo "
                                         "history? Nothing is replaced otherwise.")
                              .arg(QString::fromStdString(error.what())),
                          {}, QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning};
  // Any answer other than Yes leaves the journal where it is and takes the logging path.
  if (ask(parent_, question) == QMessageBox::Yes) return Unread::new_history;
  return LogJournalReports::RunWithoutJournal(error);
}

}  // namespace corvasta::ui
