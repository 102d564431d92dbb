#pragma once
// The folder selector pane: the title "Folder Selector:" above the folder tree. Follows the
// options that decide which folders are listed (hidden ones, symbolic links), selects the
// remembered folder at start-up, remembers the current folder when it closes, and handles
// Refresh Folders wherever the focus is. UI thread only.

#include "config/app_settings.h"
#include "ui/command_target.h"
#include "ui/titled_pane.h"

namespace corvasta::ui {

class FilesysExplorer;

class FolderPane : public TitledPane, public CommandTarget, private SettingsObserver {
  Q_OBJECT

 public:
  explicit FolderPane(QWidget* parent = nullptr);
  ~FolderPane() override;

  FilesysExplorer* tree() const { return m_tree; }

  // Builds the tree and selects the stored folder, or Documents when none is stored or it
  // has gone (the home folder when there is no Documents folder).
  void start();
  // Rebuilds the tree (every check cleared) and selects the current folder again.
  void refresh_folders();
  // Gives the tree the keyboard focus.
  void focus_tree();

  static std::wstring documents_folder();

 private:
  void settings_changed() override;

  FilesysExplorer* m_tree;
  bool m_match_hidden = false;
  bool m_match_system = false;
};

}  // namespace corvasta::ui
