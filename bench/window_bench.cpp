// Drives the real window (offscreen or under Xvfb) as a user does: the folder tree over a
// root with every folder below it ticked (so each is listed and watched), the log on, the
// undo journal kept as the program keeps it. Presses F8 (Preview), F9 (Replace All),
// Shift+F9 (Undo) and Ctrl+F9 (Redo) and prints, for each, the seconds from the key press
// to the end of the last piece of work the window did because of it: the command itself,
// then whatever it left queued (the folder tree taking in the changes to its folders, the
// log's layout, the status bar, the update pass, the journal read again). For the preview
// it also prints its rows, the memory the page holds and the time to show the file with the
// most changes. Then it fills a Log page with 200,000 report lines as a run writes them and
// prints what they cost: memory, a scroll to the top and back, and Save Log.
// bench/window_bench.sh runs it beside corvasta-cli on the same tree and prints the ratios.
//
//   window_bench ROOT SEARCH REPLACEMENT [LOG_FILE]
//
// WINDOW_BENCH_TRACE=1 lists on standard error every piece of work each step caused.
// WINDOW_BENCH_STEPS=a,b runs only those steps (then deletes the backups, unless
// WINDOW_BENCH_KEEP_HISTORY=1).

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "engine/undo/undo_journal_keeper.h"
#include "engine/undo/undo_store.h"
#include "ui/command_ids.h"
#include "ui/editable_combo.h"
#include "ui/file_dialog.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/history_page.h"
#include "ui/journal_question.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/preview_page.h"
#include "ui/rich_text_field.h"
#include "ui/run_context.h"

using namespace corvasta;

namespace {

// The window has finished with a step once nothing but its steady ticking has happened for
// this long: longer than any delay it takes before acting on a change (the folder tree
// waits 100 ms after the last change in a folder, the update pass comes every 250 ms).
constexpr qint64 quiet_ns = 1'500'000'000;
// A tick of a repeating timer is the window's steady ticking unless it takes more processor
// time than this (the update pass reading the journal again, say).
constexpr qint64 steady_tick_ns = 2'000'000;
// A window still busy after this long is reported as such instead of waited for.
constexpr qint64 longest_wait_ns = 30'000'000'000;

qint64 thread_cpu_ns() {
  timespec clock{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &clock);
  return static_cast<qint64>(clock.tv_sec) * 1'000'000'000 + clock.tv_nsec;
}

// Every event the application delivers, timed. Only the outermost delivery counts: a command
// that pumps events while it runs is one piece of work, from its key press to its return.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  struct Work {
    qint64 start;
    qint64 end;
    QString what;
  };

  // From now on, records every delivery that is work: all but the quick ticks of repeating
  // timers (the update pass, the lock-key indicators, the preview's check of its texts),
  // which go on as long as the window is open.
  void record() {
    work_.clear();
    recording_ = true;
    since_ = now();
  }
  // The benchmark's own timer, never work.
  void ignore(const QObject* ignored) { ignored_ = ignored; }
  std::vector<Work> stop() {
    recording_ = false;
    return std::exchange(work_, {});
  }
  qint64 now() const { return clock_.nsecsElapsed(); }
  const std::vector<Work>& work() const { return work_; }
  // The end of the last piece of work, or when recording began.
  qint64 last_work_end() const { return work_.empty() ? since_ : std::max(since_, work_.back().end); }

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0 || !recording_ || receiver == ignored_) {
      ++depth_;
      const bool result = QApplication::notify(receiver, event);
      --depth_;
      return result;
    }
    const auto* timer = qobject_cast<const QTimer*>(receiver);
    const bool repeating = event->type() == QEvent::Timer && timer != nullptr && !timer->isSingleShot();
    const QString what = describe(receiver, event);
    const qint64 start = now();
    const qint64 start_cpu = thread_cpu_ns();
    ++depth_;
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    const qint64 end = now();
    // The processor time of the tick, so that a tick the scheduler merely interrupted is
    // not taken for work.
    if (!repeating || thread_cpu_ns() - start_cpu >= steady_tick_ns) work_.push_back({start, end, what});
    return result;
  }

 private:
  // The receiver's class and name, its parent's class, and the event's type.
  static QString describe(const QObject* receiver, const QEvent* event) {
    QString what = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty()) what += QLatin1Char('#') + receiver->objectName();
    if (const QObject* parent = receiver->parent()) what += QStringLiteral(" in ") + parent->metaObject()->className();
    what += QStringLiteral(" event %1").arg(static_cast<int>(event->type()));
    if (event->type() == QEvent::Timer)
      what += QStringLiteral(" timer %1").arg(static_cast<const QTimerEvent*>(event)->timerId());
    if (const auto* timer = qobject_cast<const QTimer*>(receiver))
      what += QStringLiteral(" every %1 ms").arg(timer->interval());
    return what;
  }

  QElapsedTimer clock_ = [] {
    QElapsedTimer clock;
    clock.start();
    return clock;
  }();
  std::vector<Work> work_;
  const QObject* ignored_ = nullptr;
  bool recording_ = false;
  qint64 since_ = 0;
  int depth_ = 0;
};

TimedApplication& application() { return *static_cast<TimedApplication*>(QCoreApplication::instance()); }

// Runs the event loop until the window has done nothing but tick for quiet_ns; returns the
// work done since recording began.
std::vector<TimedApplication::Work> wait_until_quiet() {
  QEventLoop loop;
  QTimer poll;
  application().ignore(&poll);
  poll.setInterval(20);
  const qint64 give_up = application().now() + longest_wait_ns;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    const qint64 now = application().now();
    if (now - application().last_work_end() >= quiet_ns || now >= give_up) loop.quit();
  });
  poll.start();
  loop.exec();
  if (application().now() >= give_up) {
    // Say what kept it busy, most frequent first.
    std::map<QString, int> counts;
    for (const TimedApplication::Work& piece : application().work()) ++counts[piece.what];
    std::vector<std::pair<int, QString>> sorted;
    for (const auto& [what, count] : counts) sorted.emplace_back(count, what);
    std::sort(sorted.rbegin(), sorted.rend());
    std::fprintf(stderr, "window_bench: the window never went quiet; busiest:\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(sorted.size(), 10); ++i)
      std::fprintf(stderr, "  %6d  %s\n", sorted[i].first, qPrintable(sorted[i].second));
  }
  return application().stop();
}

// One measured step: what is readied first (not timed), what the user does (a key press),
// whether it did what it should (a key that reached nothing would give a time of nothing),
// and what is printed after it. The step's time runs from the start of the action to the
// end of the last piece of work the window did because of it (the wait for quiet is not
// counted).
struct Step {
  const char* name = "";
  std::function<void()> prepare = {};
  std::function<void()> action = {};
  std::function<bool()> done = {};
  std::function<void()> report = {};
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "window_bench: %s\n", why.c_str());
  std::exit(1);
}

void run_step(const Step& step) {
  QApplication::processEvents();
  TimedApplication& app = application();
  // What happened before the step is not its work.
  app.record();
  wait_until_quiet();
  if (step.prepare) step.prepare();
  app.record();
  const qint64 start = app.now();
  step.action();
  const qint64 returned = app.now();
  const std::vector<TimedApplication::Work> work = wait_until_quiet();
  qint64 end = returned;
  for (const TimedApplication::Work& piece : work) end = std::max(end, piece.end);
  if (std::getenv("WINDOW_BENCH_TRACE") != nullptr) {
    // The monotonic clock, as `perf record -k CLOCK_MONOTONIC` stamps its samples, for
    // `perf report --time FROM,TO`.
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    const double monotonic_now = static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) / 1e9;
    const double monotonic_start = monotonic_now - static_cast<double>(app.now() - start) / 1e9;
    std::fprintf(stderr, "%s: from %.6f to %.6f (monotonic); the action returned after %.3f s\n", step.name,
                 monotonic_start, monotonic_start + static_cast<double>(end - start) / 1e9,
                 static_cast<double>(returned - start) / 1e9);
    for (const TimedApplication::Work& piece : work)
      if (piece.start >= returned)
        std::fprintf(stderr, "  %8.3f s  %7.3f ms  %s\n", static_cast<double>(piece.start - start) / 1e9,
                     static_cast<double>(piece.end - piece.start) / 1e6, qPrintable(piece.what));
  }
  if (step.done && !step.done()) fail(std::string(step.name) + " did not happen");
  std::printf("%s_s %.3f\n", step.name, static_cast<double>(end - start) / 1e9);
  std::printf("%s_command_s %.3f\n", step.name, static_cast<double>(returned - start) / 1e9);
  if (step.report) step.report();
  std::fflush(stdout);
}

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

// A key as the user presses it, to whatever has the focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) target = ui::main_frame();
  QTest::keyClick(target, Qt::Key(key), modifiers);
}

// What the preview listed and held, and the time to show the file with the most changes.
void report_preview(ui::MainFrame& frame, long resident_before) {
  QTreeWidget* list = frame.findChild<ui::PreviewPage*>()->file_list();
  long changes = 0;
  int largest = 0;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    const int count = list->topLevelItem(row)->text(1).toInt();
    changes += count;
    if (count > list->topLevelItem(largest)->text(1).toInt()) largest = row;
  }
  std::printf("preview_rows %d\npreview_changes %ld\npreview_memory_mib %.1f\n", list->topLevelItemCount(), changes,
              static_cast<double>(resident_kib() - resident_before) / 1024.0);
  if (list->topLevelItemCount() > 0)
    std::printf("preview_show_file_s %.3f\n", timed([&] { list->setCurrentItem(list->topLevelItem(largest)); }));
}

// What the History tab listed: its runs and the files of the run it shows.
void report_history(ui::MainFrame& frame) {
  const ui::HistoryPage* page = frame.findChild<ui::HistoryPage*>();
  std::printf("history_runs %d\nhistory_files %d\n", page->run_list()->topLevelItemCount(),
              page->file_list()->model()->rowCount());
}

// 200,000 lines written as a run writes them (with a pump now and then), then read back.
void measure_log(ui::MainFrame& frame, const std::string& save_path) {
  ui::LogPage* log = frame.findChild<ui::LogPage*>();
  ui::RunContext& context = frame.run_context();
  // In front, as during a run: a step before may have brought another tab forward, and a
  // hidden page neither lays out nor paints.
  log->ShowLog();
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
  TimedApplication app(argc, argv);
  // A blinking caret would be steady work of its own.
  QApplication::setCursorFlashTime(0);
  const std::wstring root = from_utf8(argv[1]);
  AppSettings& record = settings();
  record.flags = default_option_flags;
  record.modes = mode_bit::auto_subfolders;
  record.folder = root;
  // The journal as the program keeps it (the script gives each run a state folder of its own).
  static ui::WindowJournalReports journal_reports;
  static JournalKeeper journal(journal_reports);
  undo_store().set_keeper(&journal);

  ui::MainFrame frame;
  journal_reports.set_parent(&frame);
  frame.resize(1200, 800);
  frame.show();
  // Keys reach shortcuts only in the active window.
  frame.activateWindow();
  if (!QTest::qWaitForWindowActive(&frame, 30000)) fail("the window did not become active");
  ui::FolderPane* folders = frame.findChild<ui::FolderPane*>();
  folders->start();
  // The root ticked from the keyboard; with automatic subfolders every folder below it is
  // listed, ticked and watched.
  folders->focus_tree();
  press(Qt::Key_Space);
  ui::FormReplace* form = frame.findChild<ui::FormReplace*>();
  form->search_field()->setPlainText(QString::fromUtf8(argv[2]));
  form->replace_field()->setPlainText(QString::fromUtf8(argv[3]));
  form->include_combo()->setEditText(QStringLiteral("*"));
  folders->focus_tree();
  frame.update_commands();
  if (folders->tree()->checked_count() == 0) fail("no folder was ticked");
  std::printf("folders_ticked %zu\nfolders_watched %lld\n", folders->tree()->checked_count(),
              static_cast<long long>(folders->tree()->watched_folders().size()));

  long resident_before_preview = 0;
  std::size_t undoable = 0;  // runs that could be undone before the step
  // The measured steps, in order, each timed from its action to the end of the work it
  // caused and printed as "<name>_s" (and "<name>_command_s", until the action returned).
  // A new figure is one more entry, with what to print after it.
  const std::vector<Step> steps = {
      {.name = "preview",
       .prepare = [&] { resident_before_preview = resident_kib(); },
       .action = [] { press(Qt::Key_F8); },
       .done = [&] { return frame.findChild<ui::PreviewPage*>()->file_list()->topLevelItemCount() > 0; },
       .report = [&] { report_preview(frame, resident_before_preview); }},
      {.name = "replace",
       .prepare = [&] { undoable = undo_store().undo_count(); },
       .action = [] { press(Qt::Key_F9); },
       .done = [&] { return undo_store().undo_count() == undoable + 1; }},
      {.name = "undo",
       .prepare = [&] { undoable = undo_store().undo_count(); },
       .action = [] { press(Qt::Key_F9, Qt::ShiftModifier); },
       .done = [&] { return undo_store().undo_count() + 1 == undoable; }},
      {.name = "redo",
       .prepare = [&] { undoable = undo_store().undo_count(); },
       .action = [] { press(Qt::Key_F9, Qt::ControlModifier); },
       .done = [&] { return undo_store().undo_count() == undoable + 1; }},
      // Ctrl+8: the History tab fills in, showing the newest run's files and the first one's
      // changes; then, from its list of files, Down shows the next file's changes.
      {.name = "history_fill",
       .action = [] { press(Qt::Key_8, Qt::ControlModifier); },
       .report = [&] { report_history(frame); }},
      {.name = "history_show",
       .prepare = [&] { frame.findChild<ui::HistoryPage*>()->file_list()->setFocus(); },
       .action = [] { press(Qt::Key_Down); }},
  };
  // WINDOW_BENCH_STEPS=replace,undo runs only those (and no log figures), for a profile.
  const QStringList chosen = QString::fromLocal8Bit(qgetenv("WINDOW_BENCH_STEPS")).split(u',', Qt::SkipEmptyParts);
  for (const Step& step : steps)
    if (chosen.isEmpty() || chosen.contains(QLatin1String(step.name))) run_step(step);
  if (!chosen.isEmpty()) {
    // WINDOW_BENCH_KEEP_HISTORY=1 leaves the history as it is, for timing it again.
    if (qgetenv("WINDOW_BENCH_KEEP_HISTORY") != "1") undo_store().DeleteUndoFiles();
    return 0;
  }
  std::printf("files_changed_in_log %lld\n",
              static_cast<long long>(frame.findChild<ui::LogPage*>()->text_field().toPlainText().count(
                  QStringLiteral("replacements made"))));
  measure_log(frame, argc > 4 ? argv[4] : "/tmp/corvasta-window-bench-log.txt");
  undo_store().DeleteUndoFiles();
  return 0;
}
