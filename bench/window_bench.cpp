// Drives the real window (offscreen or under Xvfb) through Preview, Replace All, Undo and
// Redo over every folder below a root, with the log on, and prints the seconds of each (and
// for the preview, its rows, the memory the page holds and the time to show the file with
// the most changes); then fills a
// Log page with 200,000 report lines as a run writes them and prints what they cost:
// memory, a scroll to the top and back, and Save Log. bench/window_bench.sh runs it beside
// corvasta-cli on the same tree and prints the ratios.
//
//   window_bench ROOT SEARCH REPLACEMENT [LOG_FILE]

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "engine/undo/undo_store.h"
#include "files/folder_source.h"
#include "files/folder_walk.h"
#include "ui/command_ids.h"
#include "ui/editable_combo.h"
#include "ui/file_dialog.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/preview_page.h"
#include "ui/rich_text_field.h"
#include "ui/run_context.h"

using namespace corvasta;

namespace {

// Every folder below the root checked, as ticking the root with automatic subfolders does.
class TreeFolders : public folder_source {
 public:
  explicit TreeFolders(std::vector<std::wstring> folders) : folders_(std::move(folders)) {}
  void checked_paths(std::vector<std::wstring>& paths) override {
    paths.insert(paths.end(), folders_.begin(), folders_.end());
  }
  std::size_t checked_count() override { return folders_.size(); }
  std::wstring current_path() override { return folders_.empty() ? std::wstring() : folders_.front(); }
  bool select_folder(const std::wstring&) override { return false; }
  void refresh_tree() override {}

 private:
  std::vector<std::wstring> folders_;
};

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double timed(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Preview over the tree, as F8 runs it; the file with the most changes is shown afterwards.
void measure_preview(ui::MainFrame& frame) {
  const long before = resident_kib();
  const double preview = timed([&] { frame.execute(ui::command_id::preview); });
  QTreeWidget* list = frame.findChild<ui::PreviewPage*>()->file_list();
  long changes = 0;
  int largest = 0;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    const int count = list->topLevelItem(row)->text(1).toInt();
    changes += count;
    if (count > list->topLevelItem(largest)->text(1).toInt()) largest = row;
  }
  std::printf("preview_s %.3f\npreview_rows %d\npreview_changes %ld\npreview_memory_mib %.1f\n", preview,
              list->topLevelItemCount(), changes, static_cast<double>(resident_kib() - before) / 1024.0);
  if (list->topLevelItemCount() > 0)
    std::printf("preview_show_file_s %.3f\n", timed([&] { list->setCurrentItem(list->topLevelItem(largest)); }));
}

// 200,000 lines written as a run writes them (with a pump now and then), then read back.
void measure_log(ui::MainFrame& frame, const std::string& save_path) {
  ui::LogPage* log = frame.findChild<ui::LogPage*>();
  ui::RunContext& context = frame.run_context();
  log->clear_log();
  QApplication::processEvents();
  const long before = resident_kib();
  const double fill = timed([&] {
    context.SetBusy(true);
    for (int line = 0; line < 200000; ++line) {
      log->Write(L"/home/ann/projects/tree/folder" + std::to_wstring(line % 200) + L"/file" + std::to_wstring(line) +
                     L".txt: 3 replacements made",
                 line % 50 == 0 ? log_error : log_normal, true);
      context.CheckCancel();
    }
    context.SetBusy(false);
  });
  const long after = resident_kib();
  QScrollBar* bar = log->text_field().verticalScrollBar();
  const double scroll = timed([&] {
    bar->setValue(0);
    log->text_field().viewport()->repaint();
    bar->setValue(bar->maximum() / 2);
    log->text_field().viewport()->repaint();
    bar->setValue(bar->maximum());
    log->text_field().viewport()->repaint();
  });
  ui::set_save_file_chooser([&](const ui::SaveFileRequest&) { return QString::fromStdString(save_path); });
  const double save = timed([&] { log->save_log(); });
  std::printf("log_lines 200000\nlog_fill_s %.3f\nlog_memory_mib %.1f\nlog_scroll_s %.3f\nlog_save_s %.3f\n", fill,
              static_cast<double>(after - before) / 1024.0, scroll, save);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: window_bench ROOT SEARCH REPLACEMENT [LOG_FILE]\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  settings().flags = default_option_flags;
  settings().modes = 0;
  ui::MainFrame frame;
  frame.resize(1200, 800);
  frame.show();
  QApplication::processEvents();

  TreeFolders folders(folders_to_search({from_utf8(argv[1])}, true, settings().flags));
  publish_folder_source(&folders);
  ui::FormReplace* form = frame.findChild<ui::FormReplace*>();
  form->search_field()->setPlainText(QString::fromUtf8(argv[2]));
  form->replace_field()->setPlainText(QString::fromUtf8(argv[3]));
  form->include_combo()->setEditText(QStringLiteral("*"));
  frame.update_commands();

  measure_preview(frame);
  const double replace = timed([&] { frame.execute(ui::command_id::replace_all); });
  const double undo = timed([&] { frame.execute(ui::command_id::undo); });
  const double redo = timed([&] { frame.execute(ui::command_id::redo); });
  std::printf("replace_s %.3f\nundo_s %.3f\nredo_s %.3f\n", replace, undo, redo);
  std::printf("files_changed_in_log %lld\n",
              static_cast<long long>(frame.findChild<ui::LogPage*>()->text_field().toPlainText().count(
                  QStringLiteral("replacements made"))));
  measure_log(frame, argc > 4 ? argv[4] : "/tmp/corvasta-window-bench-log.txt");
  undo_store().DeleteUndoFiles();
  publish_folder_source(nullptr);
  return 0;
}
