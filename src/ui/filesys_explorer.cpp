#include "ui/filesys_explorer.h"

#include <sys/stat.h>

#include <algorithm>

#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "ui/folder_change_prompt.h"

namespace corvasta::ui {

FilesysExplorer::FilesysExplorer(QWidget* parent) : CxShellTreeCtrl(parent) {
  setObjectName(QStringLiteral("folderTree"));
  setAccessibleName(QStringLiteral("Folders"));
  confirm_folder_change = [this] { return ui::confirm_folder_change(this); };
  connect(this, &QTreeWidget::itemChanged, this, &FilesysExplorer::on_item_changed);
  publish_folder_source(this);
}

FilesysExplorer::~FilesysExplorer() {
  if (the_folder_source() == this) publish_folder_source(nullptr);
  m_checked.clear();
}

void FilesysExplorer::checked_paths(std::vector<std::wstring>& paths) {
  for (const QTreeWidgetItem* item : m_checked)
    if (const auto path = item_path(item)) paths.push_back(*path);
}

std::wstring FilesysExplorer::current_path() { return item_path().value_or(std::wstring()); }

bool FilesysExplorer::select_folder(const std::wstring& path) { return select_path(path, true); }

void FilesysExplorer::refresh_tree() { populate_root(); }

bool FilesysExplorer::can_leave_item(QTreeWidgetItem*) { return !confirm_folder_change || confirm_folder_change(); }

void FilesysExplorer::item_selected(QTreeWidgetItem*) { emit current_folder_changed(); }

void FilesysExplorer::item_added(QTreeWidgetItem* item) {
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
}

void FilesysExplorer::item_forgotten(QTreeWidgetItem* item) { std::erase(m_checked, item); }

// A branch holding a checked folder keeps its items when it collapses, so that no check
// disappears without the user seeing it go.
bool FilesysExplorer::keeps_children(QTreeWidgetItem* item) {
  for (int index = 0; index < item->childCount(); ++index)
    if (holds_check(item->child(index))) return true;
  return false;
}

bool FilesysExplorer::holds_check(const QTreeWidgetItem* item) const {
  if (item->checkState(0) != Qt::Unchecked) return true;
  for (int index = 0; index < item->childCount(); ++index)
    if (holds_check(item->child(index))) return true;
  return false;
}

bool FilesysExplorer::record_check(QTreeWidgetItem* item) {
  const bool checked = item->checkState(0) != Qt::Unchecked;
  const auto found = std::find(m_checked.begin(), m_checked.end(), item);
  if (checked == (found != m_checked.end())) return false;
  if (checked)
    m_checked.push_back(item);
  else
    m_checked.erase(found);
  return true;
}

void FilesysExplorer::on_item_changed(QTreeWidgetItem* item, int column) {
  if (column != 0 || m_setting_checks || !record_check(item)) return;
  const Qt::CheckState state = item->checkState(0);
  // The first checked folder becomes the current one, unless moving there would ask about
  // the undo backups: ticking a box never asks anything.
  if (state == Qt::Checked && m_checked.size() == 1 && currentItem() != item && !folder_change_asks()) {
    if (const auto path = item_path(item)) select_path(*path, false);
  }
  if (settings().modes & mode_bit::auto_subfolders) check_subtree(item, state);
}

// Expands every level below the item (listing each folder) and gives each the same state.
// A folder met again through a symbolic link is not descended into twice, so a link to an
// enclosing folder cannot make the walk endless. Unchecking lists nothing new: a folder not
// yet listed holds no check.
void FilesysExplorer::check_subtree(QTreeWidgetItem* item, Qt::CheckState state) {
  std::set<std::pair<dev_t, ino_t>> visited;
  check_subtree(item, state, visited);
}

void FilesysExplorer::check_subtree(QTreeWidgetItem* item, Qt::CheckState state,
                                    std::set<std::pair<dev_t, ino_t>>& visited) {
  struct stat status {};
  const std::optional<std::wstring> path = item_path(item);
  if (!path || ::stat(to_utf8(*path).c_str(), &status) != 0 || !visited.emplace(status.st_dev, status.st_ino).second)
    return;
  if (state == Qt::Checked ? item->childIndicatorPolicy() != QTreeWidgetItem::DontShowIndicator : is_populated(item))
    expand_item(item);
  for (int index = 0; index < item->childCount(); ++index) {
    QTreeWidgetItem* child = item->child(index);
    if (child->checkState(0) != state) {
      m_setting_checks = true;
      child->setCheckState(0, state);
      m_setting_checks = false;
      record_check(child);
    }
    check_subtree(child, state, visited);
  }
}

}  // namespace corvasta::ui
