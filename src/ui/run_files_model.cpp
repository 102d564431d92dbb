/*
 * Presents a run's file list to Qt views without copying it. The model shares the entries through
 * a shared pointer and builds each cell's text when asked. The third column's state is looked up
 * once per row, the first time it is shown, and cached in states_. set_files resets both the list
 * and that cache.
 */
#include "ui/run_files_model.h"

#include "ui/qt_text.h"

namespace corvasta::ui {

void RunFilesModel::set_files(Files files, std::vector<std::wstring> folders) {
  beginResetModel();
  files_ = std::move(files);
  folders_.clear();
  // A trailing "/" is added so that a folder matches only whole path components: "/a" becomes
  // "/a/", which does not prefix "/ab/x".
  for (std::wstring& folder : folders) folders_.push_back(folder.ends_with(L'/') ? std::move(folder) : folder + L'/');
  // One empty slot per file; a null list gives no slots, and rowCount then reports no rows.
  states_.assign(files_ ? files_->size() : 0, std::nullopt);
  endResetModel();
}

// A file's path below the run's folder that holds it, so that the list shows what tells the
// files apart; the whole path when no folder holds it.
QString RunFilesModel::shown_path(const std::wstring& path) const {
  // Folders are tried in the order given, and the first prefix that matches wins.
  for (const std::wstring& folder : folders_)
    if (path.starts_with(folder)) return to_qt(path.substr(folder.size()));
  return to_qt(path);
}

int RunFilesModel::rowCount(const QModelIndex& parent) const {
  // A flat table: children of any index have no rows.
  return parent.isValid() || !files_ ? 0 : static_cast<int>(files_->size());
}

int RunFilesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant RunFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const FileEntry& file = (*files_)[row];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case 0: return shown_path(file.path);
        // A file with no replacements shows a blank cell, not 0.
        case 1: return file.replacements == 0 ? QString() : QString::number(file.replacements);
        case 2:
          // The state is looked up only on the first request for this cell; later repaints reuse
          // the cached value.
          if (!states_[row]) states_[row] = file_state(file);
          return mark(*states_[row]);
      }
      return {};
    // The tooltip carries the whole path that the first column may shorten.
    case Qt::ToolTipRole: return index.column() == 0 ? to_qt(file.path) : QVariant();
    case Qt::TextAlignmentRole:
      return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default: return {};
  }
}

QVariant RunFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0: return QStringLiteral("File");
    case 1: return QStringLiteral("Replacements");
    case 2: return QStringLiteral("Since the run");
  }
  return {};
}

QString RunFilesModel::mark(FileState state) {
  switch (state) {
    // A file left as the run left it gets no mark.
    case FileState::as_run_left: return {};
    case FileState::changed_since: return QStringLiteral("changed since the run");
    case FileState::backup_gone: return QStringLiteral("backup gone");
    case FileState::backup_changed: return QStringLiteral("backup changed");
    case FileState::put_back: return QStringLiteral("put back");
  }
  return {};
}

}  // namespace corvasta::ui
