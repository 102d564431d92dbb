#pragma once
// The window's side of the undo journal: waits and failures go to the log, and a damaged
// journal met by a Replace All is a question: keep it aside and begin a new history, or
// replace nothing.

#include "engine/undo/undo_journal_keeper.h"

class QWidget;

namespace corvasta::ui {

class WindowJournalReports : public LogJournalReports {
 public:
  // parent: the window the question is modal to (may be null).
  explicit WindowJournalReports(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  Unread RunWithoutJournal(const JournalError& error) override;

 private:
  QWidget* parent_;
};

}  // namespace corvasta::ui
