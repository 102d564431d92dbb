#pragma once
// The History tab's list of a run's files, as a model: a run of many thousands of files is
// shown at once, each row's texts made only when it is drawn. Columns: the file (below the
// run's folder), its replacements, and what became of it since the run, found (a stat of
// its backup and of the file) when its row is first drawn. UI thread only.

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/undo/run_history.h"

namespace corvasta::ui {

class RunFilesModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using Files = std::shared_ptr<const std::vector<FileEntry>>;

  using QAbstractTableModel::QAbstractTableModel;

  // The files listed, each shown below the first of folders that holds it.
  void set_files(Files files, std::vector<std::wstring> folders);
  const Files& files() const { return files_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  static QString mark(FileState state);

 private:
  QString shown_path(const std::wstring& path) const;

  Files files_;
  std::vector<std::wstring> folders_;  // each ending in "/"
  mutable std::vector<std::optional<FileState>> states_;  // found when first asked
};

}  // namespace corvasta::ui
