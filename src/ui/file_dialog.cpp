/*
 * Asks the user for a file name to save or to open, through a QFileDialog unless a chooser
 * function has been installed, and converts a string-table filter text into Qt name filters. Each
 * chooser lives in a function-local static: an empty std::function means the real dialog, and a
 * non-empty one answers every later question instead. Both ask functions return the empty text
 * when the dialog is cancelled or selects nothing.
 */
#include "ui/file_dialog.h"

#include <QFileDialog>

namespace corvasta::ui {
namespace {
// Created on first use and shared by set_save_file_chooser and ask_save_file_name; it stays empty
// until a chooser is installed.
SaveFileChooser& installed_chooser() {
  static SaveFileChooser chooser;
  return chooser;
}
OpenFileChooser& installed_open_chooser() {
  static OpenFileChooser chooser;
  return chooser;
}
}  // namespace

// Example: "Text|*.txt;*.ini|All|*.*||" splits into Text, *.txt;*.ini, All, *.*, "", "" and yields
// "Text (*.txt *.ini)" and "All (*)"; the loop stops at the first empty name or when fewer than
// two parts remain.
QStringList name_filters_from_table(std::wstring_view table_text) {
  const QStringList parts =
      QString::fromWCharArray(table_text.data(), static_cast<qsizetype>(table_text.size())).split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns)
      if (pattern == u"*.*") pattern = QStringLiteral("*");
    filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters;
}

QString ask_save_file_name(QWidget* parent, const SaveFileRequest& request) {
  if (const SaveFileChooser& chooser = installed_chooser()) return chooser(request);
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The names keep their own pattern text; Qt's appended patterns are not shown twice.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(request.name_filters);
  dialog.setDefaultSuffix(request.default_suffix);
  dialog.selectFile(request.file_name);
  // The emptiness check comes before first(), so an accepted dialog with nothing selected still
  // gives the empty text.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString ask_open_file_name(QWidget* parent, const OpenFileRequest& request) {
  if (const OpenFileChooser& chooser = installed_open_chooser()) return chooser(request);
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(request.name_filters);
  dialog.setDirectory(request.folder);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void set_open_file_chooser(OpenFileChooser chooser) { installed_open_chooser() = std::move(chooser); }

void set_save_file_chooser(SaveFileChooser chooser) { installed_chooser() = std::move(chooser); }

}  // namespace corvasta::ui
