/*
 * Decides whether leaving the current folder needs a question about the undo backups, asks it and
 * acts on the answer. Yes deletes the backups, No clears backups_exist so later calls answer at
 * once, and Cancel refuses the change.
 */
#include "ui/folder_change_prompt.h"

#include "app/resource_strings.h"
#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "files/command_sinks.h"
#include "ui/question.h"

namespace corvasta::ui {

bool folder_change_asks() {
  // A null command context counts as not busy; only a busy context suppresses the question.
  CommandContext* context = command_context();
  return !(context != nullptr && context->IsBusy()) && undo_store().backups_exist &&
         !(settings().flags & option_bit::no_backup_prompt_on_folder_change);
}

bool confirm_folder_change(QWidget* parent) {
  if (!folder_change_asks()) return true;
  switch (ask_delete_backups(parent)) {
    case QMessageBox::Yes: return true;
    case QMessageBox::No: undo_store().backups_exist = false; return true;
    default: return false;
  }
}

QMessageBox::StandardButton ask_delete_backups(QWidget* parent) {
  const Question question{string_text(string_id::delete_backups_question), {},
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question};
  const QMessageBox::StandardButton answer = ask(parent, question);
  if (answer == QMessageBox::Yes) undo_store().DeleteUndoFiles();
  return answer;
}

}  // namespace corvasta::ui
