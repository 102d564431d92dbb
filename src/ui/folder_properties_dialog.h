#pragma once
// The properties of one folder: path, size of what it holds directly, owner, permissions and
// times. Read once when the dialog is made; nothing in it changes the folder.

#include <QDialog>

#include <string>

namespace corvasta::ui {

class FolderPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  FolderPropertiesDialog(const std::wstring& path, QWidget* parent = nullptr);

  // The value shown on a row ("Path", "Size", "Owner", "Permissions", ...), for tests.
  QString value(const QString& row) const;
};

}  // namespace corvasta::ui
