#pragma once
// The History tab (Ctrl+8): the shared undo history of both front ends, newest run first;
// a run's files with their counts and what became of each since; a file's changes between
// its backup and the file as it is now, shown as the Preview tab shows changes; and "Undo
// to here" and "Redo to here" through the usual Undo and Redo with their questions. While
// the tab is in front it follows what corvasta-cli does to the history. UI thread only.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/undo/run_history.h"
#include "ui/border_pane.h"
#include "ui/command_target.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;
class QTreeView;
class QTreeWidget;

namespace corvasta::ui {

class PageFont;
class RunFilesModel;

class HistoryPage : public BorderPane, public CommandTarget {
  Q_OBJECT

 public:
  // How often the tab looks for changes made by another process while it is in front.
  static constexpr int follow_interval_ms = 400;
  // A file larger than this is not compared.
  static constexpr std::int64_t compared_size_limit = 64 * 1024 * 1024;

  explicit HistoryPage(QWidget* parent = nullptr);
  ~HistoryPage() override;

  // Fills the lists again when the history changed since they were filled, in this process
  // or another; keeps the run and file selected.
  void refresh();
  void undo_to_here();
  void redo_to_here();

  QTreeWidget* run_list() const { return runs_; }
  QTreeView* file_list() const { return files_; }
  RunFilesModel* file_model() const { return files_model_; }
  QTextEdit* changes_view() const { return view_; }
  QPushButton* undo_button() const { return undo_button_; }
  QPushButton* redo_button() const { return redo_button_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // What the lists were filled from: a change in any of it fills them again.
  using Signature = std::vector<std::tuple<const void*, std::uint64_t, std::uint64_t, bool, std::uint32_t, std::uint32_t>>;
  static Signature signature_of(const std::vector<HistoryRun>& runs);

  // Whether the lists were filled from the history as the store holds it now (their runs
  // point into the store's lists, which reading the journal may replace).
  bool shows_current_history() const;
  void fill_runs();
  // The file list's count and mark columns as wide as their longest texts.
  void fit_file_columns();
  void show_run(int index);
  // The file at that row of the list.
  void show_file(int row);
  void update_buttons();
  // Runs the command until the run at index is undone (or redone), stopping when one does
  // not go through.
  void step_to(int index, bool undo);

  QLabel* status_;
  QTreeWidget* runs_;
  QTreeView* files_;
  RunFilesModel* files_model_;
  QTextEdit* view_;
  QPushButton* undo_button_;
  QPushButton* redo_button_;
  QTimer* follow_timer_;
  std::unique_ptr<PageFont> runs_font_, files_font_, view_font_;

  std::vector<HistoryRun> runs_shown_;
  Signature signature_;
  int shown_run_ = -1;
  SearchSpec shown_spec_;  // the shown run's: both versions of a file are read as it read them
  bool filling_ = false;
};

}  // namespace corvasta::ui
