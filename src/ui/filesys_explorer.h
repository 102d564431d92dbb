#pragma once
// The folder tree of the folder selector: a check box on every folder (the checked folders
// are the ones Replace All works on, each without its subfolders), and the selected folder
// as the program's current folder. Published as the program's folder_source while it lives.
// UI thread only.

#include <QTreeWidget>

#include <sys/types.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "files/folder_source.h"
#include "ui/cx_shell_tree_ctrl.h"

namespace corvasta::ui {

class FilesysExplorer : public CxShellTreeCtrl, public folder_source {
  Q_OBJECT

 public:
  explicit FilesysExplorer(QWidget* parent = nullptr);
  ~FilesysExplorer() override;

  void checked_paths(std::vector<std::wstring>& paths) override;
  std::size_t checked_count() override { return m_checked.size(); }
  std::wstring current_path() override;
  bool select_folder(const std::wstring& path) override;
  void refresh_tree() override;

  // Asked before the selection leaves a folder; the folder-change prompt unless a test or
  // the frame installs another.
  std::function<bool()> confirm_folder_change;

 signals:
  // The selected folder changed (the status bar shows it).
  void current_folder_changed();

 protected:
  bool can_leave_item(QTreeWidgetItem* item) override;
  void item_selected(QTreeWidgetItem* current) override;
  void item_added(QTreeWidgetItem* item) override;
  void item_forgotten(QTreeWidgetItem* item) override;
  bool keeps_children(QTreeWidgetItem* item) override;

 private:
  void on_item_changed(QTreeWidgetItem* item, int column);
  // Records the item's check state; true when it changed.
  bool record_check(QTreeWidgetItem* item);
  void check_subtree(QTreeWidgetItem* item, Qt::CheckState state);
  void check_subtree(QTreeWidgetItem* item, Qt::CheckState state, std::set<std::pair<dev_t, ino_t>>& visited);
  bool holds_check(const QTreeWidgetItem* item) const;

  std::vector<QTreeWidgetItem*> m_checked;  // in the order they were checked
  bool m_setting_checks = false;
};

}  // namespace corvasta::ui
