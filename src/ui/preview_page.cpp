/*
 * Shows a dry run of Replace All and lets the user tick which of its changes to make. preview runs
 * the preview command with the page receiving FileMatched and FileFailed, so files_ fills during
 * the run while add_pending_rows turns new entries into list rows. Each row holds its files_ index
 * and, for change rows, the change index, so the selection, the ticks and the text view all
 * resolve to a File. The page moves between the states empty, running, ready, interrupted,
 * out_of_date and replaced; the state decides the greying, the status text, the polling timer and
 * whether Replace ticked may run. syncing_ is raised around every change the code makes to the
 * list, so item_changed only reacts to the user.
 */
#include "ui/preview_page.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "app/resource_strings.h"
#include "config/utf8_text.h"
#include "engine/search/file_interrupted.h"
#include "engine/dry_run/preview_command.h"
#include "engine/undo/replace_command.h"
#include "engine/setup/run_setup.h"
#include "engine/undo/undo_store.h"
#include "files/exceptions.h"
#include "ui/change_view.h"
#include "ui/command_ids.h"
#include "ui/command_rules.h"
#include "ui/main_frame.h"
#include "ui/places.h"
#include "ui/program_font.h"
#include "ui/qt_text.h"
#include "ui/preview_colours.h"
#include "ui/question.h"
#include "ui/replace_commands.h"
#include "ui/run_context.h"
#include "ui/tabbed_ctrl.h"

namespace corvasta::ui {
namespace {

// The most recently constructed page; the destructor clears it only while it still points at that
// page.
PreviewPage* the_page = nullptr;

// Both roles sit on column 0: file_role holds the index into files_, change_role holds the change
// index, and file rows carry -1 there.
constexpr int file_role = Qt::UserRole;
constexpr int change_role = Qt::UserRole + 1;
// Poll interval for check_out_of_date; the timer runs only in the ready and interrupted states.
constexpr int out_of_date_check_ms = 250;

// Built from the application palette at each call, so a scheme change is picked up the next time
// colours are applied.
PreviewColours colours() { return PreviewColours::of(QApplication::palette()); }

// Reading a file again to show it is not a command: nothing cancels it.
class NoCancel : public CommandContext {
 public:
  bool IsBusy() override { return false; }
  bool CheckCancel() override { return false; }
  void SetBusy(bool) override {}
};

// Picks the noun by count: 1 gives "1 file", while 0 and 2 give "0 files" and "2 files".
QString count_text(std::uint64_t count, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

QString one_line(const std::wstring& text) {
  QString shown = to_qt(text);
  // Carriage returns are dropped and each line feed becomes an arrow, so a match spanning lines
  // fits one row; "\r\n" shows as a single arrow.
  shown.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QChar(0x21b5));
  return shown;
}

}  // namespace

PreviewPage* preview_page() { return the_page; }

PreviewPage::PreviewPage(QWidget* parent)
    : BorderPane(parent),
      status_(new QLabel),
      list_(new QTreeWidget),
      view_(new QTextEdit),
      button_(new QPushButton(QStringLiteral("Replace ticked"))),
      out_of_date_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("Preview"));
  setAccessibleName(string_text(string_id::preview_tab));
  set_help_topic(this, QStringLiteral("UIPreview.htm"));

  status_->setObjectName(QStringLiteral("PreviewStatus"));
  status_->setWordWrap(true);
  status_->setMargin(3);
  status_->setAutoFillBackground(true);

  list_->setObjectName(QStringLiteral("PreviewFiles"));
  list_->setAccessibleName(QStringLiteral("Files that would change"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Replacements")});
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list_->setUniformRowHeights(true);
  list_->setTextElideMode(Qt::ElideMiddle);  // a long path keeps its file name in view
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The filter catches Space on the list; see eventFilter.
  list_->installEventFilter(this);

  set_up_changes_view(*view_, QStringLiteral("PreviewChanges"), QStringLiteral("Changes of the file"));

  button_->setObjectName(QStringLiteral("ReplaceTicked"));
  // Starts disabled; after that it follows the enabledChanged of the replace_ticked action,
  // connected below.
  button_->setEnabled(false);
  button_->setToolTip(QStringLiteral("Replace the ticked changes of the ticked files, as one Replace All"));

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(list_);
  splitter->addWidget(view_);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  set_body_with_status(status_, {button_}, splitter);
  // The focus given to the pane or its body lands on the file list.
  body()->setFocusProxy(list_);
  setFocusProxy(list_);
  setTabOrder(list_, view_);
  setTabOrder(view_, button_);  // the button comes last, after the list and the changes

  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { current_changed(item); });
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { activated(item); });
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { item_changed(item); });
  // The button runs the frame's command, so the same enabling rules apply as for the menu entry.
  connect(button_, &QPushButton::clicked, this, [] {
    if (MainFrame* frame = main_frame()) frame->execute(command_id::replace_ticked);
  });
  connect(out_of_date_timer_, &QTimer::timeout, this, &PreviewPage::check_out_of_date);

  // The button is on exactly when the command is.
  if (const MainFrame* frame = main_frame()) {
    // Without a frame or that action, nothing ever enables the button.
    if (QAction* command = frame->commands().action(command_id::replace_ticked))
      connect(command, &QAction::enabledChanged, button_, &QPushButton::setEnabled);
  }
  list_font_ = std::make_unique<PageFont>(*list_);
  view_font_ = std::make_unique<PageFont>(*view_);
  // When the fonts change, both PageFont objects are applied again to their widgets.
  add_command(command_id::fonts_changed, {.run = [this] {
                list_font_->apply(*list_);
                view_font_->apply(*view_);
              }});
  add_command(command_id::preview, {.run = [this] { preview(); }});
  add_command(command_id::replace_ticked, {.run = [this] { replace_ticked(); }});
  show_status();
  // Recorded last, once the page is fully built, for preview_page() to return.
  the_page = this;
}

PreviewPage::~PreviewPage() {
  if (the_page == this) the_page = nullptr;
}

// Null gives -1, and callers treat a negative result as no file.
int PreviewPage::file_of(const QTreeWidgetItem* item) { return item ? item->data(0, file_role).toInt() : -1; }
int PreviewPage::change_of(const QTreeWidgetItem* item) { return item ? item->data(0, change_role).toInt() : -1; }

// A page outside any tab widget counts as being in front.
bool PreviewPage::is_front_page() const {
  const QTabWidget* tabs = enclosing_tab_widget(this);
  return tabs == nullptr || tabs->currentWidget() == this;
}

void PreviewPage::clear() {
  // Clearing the list must not reach item_changed, which would index files_ before it is emptied.
  syncing_ = true;
  list_->clear();
  syncing_ = false;
  view_->clear();
  files_.clear();
  rows_added_ = 0;
  changes_ = 0;
  failures_ = 0;
  shown_file_ = -1;
  shown_ = {};
  change_blocks_.clear();
  // Dropping the run also makes can_replace_ticked false until the next preview.
  run_.reset();
}

void PreviewPage::preview() {
  ReplaceCommands* commands = replace_commands();
  // A failed validation leaves the current preview untouched.
  if (commands == nullptr || !commands->validate()) return;
  std::unique_ptr<RunSetup> run = commands->prepare_run();
  // When no run can be prepared, only the idle status is restored and the old preview and its
  // state stay.
  if (!run) {
    commands->show_idle_status();
    return;
  }
  // The old results are cleared only after a new run exists.
  clear();
  run_ = std::move(run);
  if (QTabWidget* tabs = enclosing_tab_widget(this); tabs != nullptr) tabs->setCurrentWidget(this);
  set_state(State::running);
  // Each pump during the run adds the rows gathered so far, so the list grows while the command
  // works; the connection lasts only for this run.
  QMetaObject::Connection pumped;
  if (RunContext* context = run_context())
    pumped = connect(context, &RunContext::about_to_pump, this, &PreviewPage::add_pending_rows);
  try {
    // Returns when the command ends; in the meantime FileMatched and FileFailed append to files_.
    undo_store().Run(run_->preview_command(*this));
  } catch (const std::exception& error) {
    // An error is logged and not rethrown; the page still goes on to show what was gathered.
    if (LogSink* log = log_sink()) log->Write(from_utf8(error.what()), log_error, true);
  }
  disconnect(pumped);
  // Adds the files reported after the last pump.
  add_pending_rows();
  commands->show_idle_status();
  const RunContext* context = run_context();
  // A cancelled run lists only the files searched before the cancel and is shown as interrupted.
  set_state(context != nullptr && context->cancelled() ? State::interrupted : State::ready);
  // Making the first row current sets off current_changed, which shows that file's changes.
  if (list_->currentItem() == nullptr && list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
}

void PreviewPage::FileMatched(const std::wstring& path, const FileStamp& read, std::vector<MatchSpan> matches,
                              const std::wstring& encoding) {
  // Total of replacements over all matched files, used in the status text.
  changes_ += matches.size();
  files_.push_back(File{path, read, std::move(matches), {}, true, {}, encoding});
}

void PreviewPage::FileFailed(const std::wstring& path, const std::wstring& message) {
  ++failures_;
  files_.push_back(File{path, {}, {}, message, false, {}, {}});
}

void PreviewPage::add_pending_rows() {
  // Nothing new since the last call, so no rows are built.
  if (rows_added_ == files_.size()) return;
  QList<QTreeWidgetItem*> rows;
  // rows_added_ counts the entries of files_ that already have a row, so each row's index equals
  // its file_role.
  for (; rows_added_ < files_.size(); ++rows_added_) {
    const File& file = files_[rows_added_];
    auto* row = new QTreeWidgetItem;
    row->setData(0, file_role, static_cast<int>(rows_added_));
    row->setData(0, change_role, -1);
    if (file.failure.empty()) {
      // The encoding follows the path in parentheses when known, for example "a.txt (UTF-8)".
      row->setText(0, to_qt(file.encoding.empty() ? file.path : file.path + L" (" + file.encoding + L")"));
      row->setText(1, QString::number(file.matches.size()));
      row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
      // Only matched files can be ticked; they start ticked, and the expander shows before the
      // change rows exist, since show_file adds those on demand.
      row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      row->setCheckState(0, Qt::Checked);
      row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    } else {
      row->setText(0, to_qt(file.path + L": " + file.failure));
      // A file that failed gets red text, its message and no tick box.
      row->setForeground(0, colours().failure);
      row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    rows.append(row);
  }
  syncing_ = true;
  list_->addTopLevelItems(rows);
  syncing_ = false;
  // While running the counts are refreshed here; at the end set_state shows the final status.
  if (state_ == State::running) show_status();
}

bool PreviewPage::can_replace_ticked() const {
  // Only a finished, uninterrupted, current preview with its run can be replaced.
  if (state_ != State::ready || !run_) return false;
  return std::any_of(files_.begin(), files_.end(), [](const File& file) {
    // A file counts once it is ticked, matched and has at least one ticked change.
    if (!file.failure.empty() || !file.ticked) return false;
    for (std::size_t index = 0; index < file.matches.size(); ++index)
      if (file.change_ticked(index)) return true;
    return false;
  });
}

void PreviewPage::replace_ticked() {
  // Polls once more first, so a setting changed within the last interval still blocks the replace.
  check_out_of_date();
  ReplaceCommands* commands = replace_commands();
  if (!can_replace_ticked() || commands == nullptr) return;
  std::vector<std::wstring> paths;
  std::vector<PreviewedFile> previewed;
  for (const File& file : files_) {
    if (!file.failure.empty() || !file.ticked) continue;
    // kept collects the start of every unticked match, so the replace command leaves those matches
    // as they are.
    PreviewedFile chosen{file.read, {}};
    for (std::size_t index = 0; index < file.matches.size(); ++index)
      if (!file.change_ticked(index)) chosen.kept.push_back(file.matches[index].start);
    // A file with every change unticked is left out: with 3 matches all unticked, kept reaches 3
    // and the file is skipped.
    if (chosen.kept.size() == file.matches.size()) continue;
    paths.push_back(file.path);
    previewed.push_back(std::move(chosen));
  }
  std::unique_ptr<ReplaceCommand> command = run_->replace_command(paths);
  command->set_previewed(std::move(previewed));
  // Set before the replace runs, so the page is already greyed and the timer stopped.
  set_state(State::replaced);
  commands->run_replace(std::move(command));
}

void PreviewPage::check_out_of_date() {
  if (state_ != State::ready && state_ != State::interrupted) return;
  const ReplaceCommands* commands = replace_commands();
  // The run's saved description is compared with one of the current settings; any difference marks
  // the preview out of date, and set_state then stops the timer.
  if (run_ && commands != nullptr && commands->describe_current() != run_->description())
    set_state(State::out_of_date);
}

void PreviewPage::set_state(State state) {
  state_ = state;
  // Only these states show the list and the view in normal colours; out_of_date and replaced turn
  // the text grey.
  const bool current = state == State::running || state == State::ready || state == State::interrupted;
  if (state == State::ready || state == State::interrupted)
    out_of_date_timer_->start(out_of_date_check_ms);
  else
    out_of_date_timer_->stop();
  // Grey, but still there to read and to walk through with the keyboard.
  QPalette palette = QApplication::palette(list_);
  if (!current) palette.setColor(QPalette::Text, colours().greyed);
  list_->setPalette(palette);
  view_->setPalette(palette);
  // The shown file is rendered again so its greying follows the new state, and the scroll position
  // is restored afterwards.
  if (shown_file_ >= 0) {
    const int value = view_->verticalScrollBar()->value();
    render_changes();
    view_->verticalScrollBar()->setValue(value);
  }
  QPalette label = QApplication::palette(status_);
  if (state == State::out_of_date || state == State::replaced || state == State::interrupted)
    label.setColor(QPalette::Window, colours().stale_status);
  status_->setPalette(label);
  show_status();
  // The commands are updated because can_replace_ticked depends on the state.
  if (MainFrame* frame = main_frame()) frame->update_commands();
}

void PreviewPage::show_status() {
  QString text;
  switch (state_) {
    case State::empty:
      text = QStringLiteral("Press F8 (Edit, Preview) to see every change that Replace All would make, before "
                            "anything is written.");
      break;
    case State::running:
      text = QStringLiteral("Previewing Replace All: %1 would change so far ... (Esc stops)")
                 .arg(count_text(files_.size() - failures_, "file", "files"));
      break;
    case State::ready:
      if (files_.size() == failures_)
        text = QStringLiteral("No file would change.");
      else
        text = QStringLiteral("%1 would change, %2 in all; nothing has been written yet. Untick what to leave as "
                              "it is, then Replace ticked.")
                   .arg(count_text(files_.size() - failures_, "file", "files"),
                        count_text(changes_, "replacement", "replacements"));
      if (failures_ != 0)
        text += QStringLiteral(" %1 (red).").arg(count_text(failures_, "file could not be searched",
                                                            "files could not be searched"));
      break;
    case State::interrupted:
      text = QStringLiteral("Preview interrupted: only the files searched before Esc are listed. Press F8 to "
                            "preview again.");
      break;
    case State::out_of_date:
      text = QStringLiteral("This preview is out of date: the search, the replacement, the filters, the encoding, "
                            "the options or the ticked folders have changed since. Press F8 to refresh it.");
      break;
    case State::replaced:
      text = QStringLiteral("Replace ticked has run; the Log has its report. Press F8 to preview again.");
      break;
  }
  status_->setText(text);
}

void PreviewPage::current_changed(QTreeWidgetItem* item) {
  const int row = file_of(item);
  if (row < 0) return;
  // A file is read again only when another file becomes current; moving among its change rows only
  // scrolls.
  if (row != shown_file_) show_file(row);
  scroll_to_change(change_of(item));
}

// Enter on a file shows its changes and goes to the first; on a change, shows that one.
void PreviewPage::activated(QTreeWidgetItem* item) {
  const int row = file_of(item);
  if (row < 0) return;
  if (row != shown_file_) show_file(row);
  // Making the first change row current reaches current_changed, which scrolls the view to that
  // change.
  if (change_of(item) < 0 && item->childCount() > 0) {
    item->setExpanded(true);
    list_->setCurrentItem(item->child(0));
  }
}

void PreviewPage::show_file(int row) {
  shown_file_ = row;
  shown_ = {};
  shown_failure_.clear();
  shown_changed_on_disk_ = false;
  // The file is read again from disk with the run's search spec, and at most listed_changes
  // changes are listed.
  const File& file = files_[static_cast<std::size_t>(row)];
  if (!file.failure.empty()) {
    shown_failure_ = file.failure;
  } else if (run_) {
    NoCancel no_cancel;
    try {
      shown_ = show_changes(file.path, run_->search_spec(), listed_changes, no_cancel);
      // A stamp that differs from the one read during the preview means the file changed on disk
      // after it.
      shown_changed_on_disk_ = shown_.read != file.read;
    } catch (const errors::BaseException& error) {
      shown_failure_ = error.message();
    } catch (const std::exception& error) {
      shown_failure_ = from_utf8(error.what());
    }
  }
  QTreeWidgetItem* item = list_->topLevelItem(row);
  // Change rows are added once, and only when the file still reads as it did during the preview,
  // because their indexes refer to the preview's matches.
  if (item != nullptr && item->childCount() == 0 && shown_failure_.empty() && !shown_changed_on_disk_)
    add_change_rows(item, file);
  render_changes();
}

void PreviewPage::add_change_rows(QTreeWidgetItem* row, const File& file) {
  QList<QTreeWidgetItem*> rows;
  // Rows are made only for indexes present both in the changes shown and in the preview's matches.
  const std::size_t count = std::min(shown_.changes.size(), file.matches.size());
  for (std::size_t index = 0; index < count; ++index) {
    const ShownChange& change = shown_.changes[index];
    auto* child = new QTreeWidgetItem;
    child->setData(0, file_role, row->data(0, file_role));
    child->setData(0, change_role, static_cast<int>(index));
    child->setText(0, QStringLiteral("Line %1: %2 \u2192 %3")
                          .arg(change.line)
                          .arg(one_line(change.matched), one_line(change.replacement)));
    child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    child->setCheckState(0, file.change_ticked(index) ? Qt::Checked : Qt::Unchecked);
    rows.append(child);
  }
  syncing_ = true;
  row->addChildren(rows);
  syncing_ = false;
}

void PreviewPage::render_changes() {
  change_blocks_.clear();
  // Nothing is shown, so the view is emptied and no change blocks are recorded.
  if (shown_file_ < 0) return view_->clear();
  const File& file = files_[static_cast<std::size_t>(shown_file_)];
  // A preview that is no longer current is shown all in grey, still readable.
  ChangeWriter writer(*view_, state_ == State::out_of_date || state_ == State::replaced);
  writer.heading(to_qt(file.path));
  // A failure replaces the list of changes under the heading.
  if (!shown_failure_.empty()) return writer.failure(to_qt(shown_failure_));
  if (shown_changed_on_disk_)
    writer.failure(QStringLiteral("This file has changed on disk since the preview: it is shown as it is now, and "
                                  "Replace Ticked will leave it as it is. Press F8 to preview again."));
  for (std::size_t index = 0; index < shown_.changes.size(); ++index) {
    const ShownChange& change = shown_.changes[index];
    // Changes of a file that changed on disk are drawn unticked, in line with the notice above
    // them.
    const bool ticked = !shown_changed_on_disk_ && file.change_ticked(index);
    // The block number of each change is kept, so scroll_to_change can find it by its change
    // index.
    change_blocks_.push_back(writer.change(
        change, QStringLiteral("Line %1%2").arg(change.line).arg(ticked ? QString() : QStringLiteral(": left as it is")),
        ticked));
  }
  // Changes beyond the listed limit appear only as this count.
  if (shown_.not_shown != 0)
    writer.context(QStringLiteral("%1 not listed here: they are replaced with the file when it is ticked.")
                       .arg(count_text(shown_.not_shown, "more change is", "more changes are")));
}

void PreviewPage::scroll_to_change(int change) {
  // Out-of-range indexes are ignored, including the -1 of a file row.
  if (change < 0 || change >= static_cast<int>(change_blocks_.size())) return;
  const QTextBlock block = view_->document()->findBlockByNumber(change_blocks_[static_cast<std::size_t>(change)]);
  view_->setTextCursor(QTextCursor(block));
  const QRectF where = view_->document()->documentLayout()->blockBoundingRect(block);
  // Scrolls so the top of the change's block sits at the top of the view.
  view_->verticalScrollBar()->setValue(static_cast<int>(where.top()));
}

void PreviewPage::item_changed(QTreeWidgetItem* item) {
  // Changes made by the code, done while syncing_ is raised, are ignored.
  if (syncing_) return;
  const int row = file_of(item);
  if (row < 0) return;
  File& file = files_[static_cast<std::size_t>(row)];
  const int change = change_of(item);
  // A partly checked file row counts as ticked.
  const bool on = item->checkState(0) != Qt::Unchecked;
  if (change < 0) {
    file.ticked = on;
    // An empty change_off means that every change is ticked.
    if (on) file.change_off.clear();  // a file ticked again has all its changes ticked
  } else {
    const auto index = static_cast<std::size_t>(change);
    if (!file.ticked) {
      // The first change ticked in an unticked file: that one alone.
      file.ticked = true;
      // Every change is turned off first, so only the one just ticked ends up on.
      file.change_off.assign(file.matches.size(), 1);
    }
    // change_off may be empty or short; the missing entries count as ticked.
    if (file.change_off.size() < file.matches.size()) file.change_off.resize(file.matches.size(), 0);
    file.change_off[index] = on ? 0 : 1;
    // The file is unticked only when all its changes are listed and all are off; a file with more
    // matches than listed_changes stays ticked, since the unlisted changes still go with it.
    if (std::all_of(file.change_off.begin(), file.change_off.end(), [](char off) { return off != 0; }) &&
        file.matches.size() <= listed_changes)
      file.ticked = false;
  }
  // A file row is synced directly, a change row through its parent file row.
  sync_ticks(change < 0 ? item : item->parent());
  if (row == shown_file_) {
    const int value = view_->verticalScrollBar()->value();
    render_changes();
    view_->verticalScrollBar()->setValue(value);
  }
  // The frame rechecks its commands, since the ticks decide whether Replace ticked is possible.
  if (MainFrame* frame = main_frame()) frame->update_commands();
}

// Shows the file's ticks on its row and on the rows of its changes.
void PreviewPage::sync_ticks(QTreeWidgetItem* row) {
  if (row == nullptr) return;
  const File& file = files_[static_cast<std::size_t>(file_of(row))];
  syncing_ = true;
  const bool some_off = std::any_of(file.change_off.begin(), file.change_off.end(), [](char off) { return off != 0; });
  // A ticked file with some changes off shows as partly checked.
  row->setCheckState(0, !file.ticked ? Qt::Unchecked : some_off ? Qt::PartiallyChecked : Qt::Checked);
  for (int index = 0; index < row->childCount(); ++index)
    row->child(index)->setCheckState(0, file.change_ticked(static_cast<std::size_t>(index)) ? Qt::Checked
                                                                                            : Qt::Unchecked);
  syncing_ = false;
}

// Space ticks and unticks the current row, whatever the item view makes of it.
bool PreviewPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QTreeWidgetItem* item = list_->currentItem();
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && item != nullptr &&
        (item->flags() & Qt::ItemIsUserCheckable)) {
      // A partly checked row becomes checked. Returning true keeps the view from handling Space
      // again, and the change reaches item_changed through itemChanged.
      item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      return true;
    }
  }
  return BorderPane::eventFilter(watched, event);
}

}  // namespace corvasta::ui
