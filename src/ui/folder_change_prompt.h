#pragma once
// Whether the current folder may change: while undo backups exist that the user has not
// been asked about, asks whether to delete them (Yes deletes them, No keeps them and stops
// the question until a later command makes backups, Cancel keeps the folder). Never asks
// while a command runs or when the options say not to.

#include <QMessageBox>

class QWidget;

namespace corvasta::ui {

bool confirm_folder_change(QWidget* parent);
// Whether confirm_folder_change would ask now rather than answer at once.
bool folder_change_asks();

// Asks whether to delete every backup kept for undo (Yes, No, Cancel) and deletes them on
// Yes; returns the answer. Also asked when the main window closes.
QMessageBox::StandardButton ask_delete_backups(QWidget* parent);

}  // namespace corvasta::ui
