#pragma once
// The doors through which the program asks for a file name. The real doors show a
// QFileDialog; a test installs a chooser, so no test blocks on a modal dialog and each can
// see what was asked.

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

class QWidget;

namespace corvasta::ui {

struct SaveFileRequest {
  QStringList name_filters;  // in Qt's form, "Text Files (*.txt,*.ini) (*.txt *.ini)"
  QString default_suffix;    // without the dot
  QString file_name;         // proposed name
};

// The chosen path, or the empty text when the user cancelled. Replacing an existing file
// is confirmed in the dialog.
QString ask_save_file_name(QWidget* parent, const SaveFileRequest& request);

// The filters of a string-table filter text ("Name|patterns|Name|patterns||", patterns
// separated by ";") in Qt's form. "*.*" means every file, as it does on Windows.
QStringList name_filters_from_table(std::wstring_view table_text);

struct OpenFileRequest {
  QStringList name_filters;  // in Qt's form
  QString folder;            // where the dialog starts
};

// The chosen existing file, or the empty text when the user cancelled.
QString ask_open_file_name(QWidget* parent, const OpenFileRequest& request);

// Tests: every later question goes to the chooser instead of a dialog. Pass nullptr to
// restore the real dialog.
using OpenFileChooser = std::function<QString(const OpenFileRequest&)>;
void set_open_file_chooser(OpenFileChooser chooser);
using SaveFileChooser = std::function<QString(const SaveFileRequest&)>;
void set_save_file_chooser(SaveFileChooser chooser);

}  // namespace corvasta::ui
