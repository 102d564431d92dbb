/*
 * Shows the Replace All runs that the undo store records, newest first, with the files each run
 * changed and, for a selected file, the differences between its backup and its text now. The run
 * list is compared by a signature holding each run's record number, version, undone flag, kept
 * backups and changed-file count. When that differs from what was filled in, the lists are built
 * again and the selected run is found again by its record number. The filling_ flag stops the
 * selection handlers from reacting while the code itself changes the lists. A timer rereads the
 * store while the page is visible, and Undo or Redo to here step through the main window's own
 * undo and redo commands.
 */
#include "ui/history_page.h"

#include <QFontMetrics>
#include <QStyle>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

#include "app/resource_strings.h"
#include "config/utf8_text.h"
#include "engine/dry_run/text_comparison.h"
#include "engine/run/log_report.h"
#include "engine/undo/run_record.h"
#include "engine/undo/undo_store.h"
#include "files/exceptions.h"
#include "files/text_file_load.h"
#include "ui/change_view.h"
#include "ui/command_ids.h"
#include "ui/main_frame.h"
#include "ui/places.h"
#include "ui/program_font.h"
#include "ui/qt_text.h"
#include "ui/run_files_model.h"
#include "ui/question.h"

namespace corvasta::ui {
namespace {

// Changes written into the view for one file at most: enough to read, quick to show.
constexpr std::size_t shown_change_limit = 500;
// In the run list, the pattern and the replacement are cut to this many characters, the last being
// an ellipsis; the full text stays in the tooltip.
constexpr int shortened_text = 40;

// Keeps a multi-line text on one row: carriage returns are dropped and each line feed shows as a
// return arrow (U+21B5), so the two lines "a" and "b" read as a, arrow, b.
QString one_line(const std::wstring& text) {
  QString shown = to_qt(text);
  shown.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QChar(0x21b5));
  return shown;
}

// A text of 50 characters becomes its first 39 and an ellipsis, 40 in all; a text of 40 or fewer
// is returned unchanged.
QString shortened(const QString& text) {
  return text.size() <= shortened_text ? text : text.left(shortened_text - 1) + QChar(0x2026);
}

// The run's top folders are joined by semicolons; the root folder is shown only when no top folder
// is listed.
QString folders_of(const SearchSpec& spec) {
  QStringList folders;
  for (const std::wstring& folder : spec.top_folders) folders << to_qt(folder);
  if (folders.isEmpty() && !spec.root_folder.empty()) folders << to_qt(spec.root_folder);
  return folders.join(QStringLiteral("; "));
}

QString state_text(RunState state) {
  switch (state) {
    case RunState::done: return QStringLiteral("done");
    case RunState::partly_undone: return QStringLiteral("partly undone");
    case RunState::undone: return QStringLiteral("undone");
  }
  return {};
}

// The command-line front end is shown by its program name; any other maker's name is shown as
// stored.
QString front_end_text(const std::wstring& made_by) {
  if (made_by == L"window") return QStringLiteral("window");
  if (made_by == L"cli") return QStringLiteral("corvasta-cli");
  return to_qt(made_by);
}

}  // namespace

HistoryPage::HistoryPage(QWidget* parent)
    : BorderPane(parent),
      status_(new QLabel),
      runs_(new QTreeWidget),
      files_(new QTreeView),
      files_model_(new RunFilesModel(this)),
      view_(new QTextEdit),
      undo_button_(new QPushButton(QStringLiteral("Undo &to here"))),
      redo_button_(new QPushButton(QStringLiteral("Red&o to here"))),
      follow_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("History"));
  setAccessibleName(string_text(string_id::history_tab));
  set_help_topic(this, QStringLiteral("UIHistory.htm"));

  status_->setObjectName(QStringLiteral("HistoryStatus"));
  status_->setWordWrap(true);
  status_->setMargin(3);

  runs_->setObjectName(QStringLiteral("HistoryRuns"));
  runs_->setAccessibleName(QStringLiteral("Runs, newest first"));
  runs_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Search \u2192 replacement"), QStringLiteral("Folders"),
                          QStringLiteral("Files changed"), QStringLiteral("State"), QStringLiteral("Made by")});
  runs_->setRootIsDecorated(false);
  runs_->setUniformRowHeights(true);
  runs_->setTextElideMode(Qt::ElideMiddle);
  // Every column fits its contents except the folders column, which takes the room left over.
  // Without turning off the last section's stretch, the Made by column would take that room
  // instead.
  runs_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  runs_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  runs_->header()->setStretchLastSection(false);

  files_->setObjectName(QStringLiteral("HistoryFiles"));
  files_->setAccessibleName(QStringLiteral("Files of the run"));
  files_->setModel(files_model_);
  files_->setSelectionMode(QAbstractItemView::SingleSelection);
  files_->setRootIsDecorated(false);
  files_->setUniformRowHeights(true);
  files_->setTextElideMode(Qt::ElideMiddle);  // a long path keeps its file name in view
  files_->header()->setStretchLastSection(false);
  files_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Widths from the longest texts the columns can hold, not from their rows: measuring
  // thousands of rows (and finding each file's mark to do so) would cost more than the list.
  files_->header()->setSectionResizeMode(1, QHeaderView::Interactive);
  files_->header()->setSectionResizeMode(2, QHeaderView::Interactive);
  fit_file_columns();

  set_up_changes_view(*view_, QStringLiteral("HistoryChanges"),
                      QStringLiteral("Changes of the file since the run's backup"));

  undo_button_->setObjectName(QStringLiteral("UndoToHere"));
  undo_button_->setToolTip(QStringLiteral("Undo every run above the selected one, and that run, newest first"));
  redo_button_->setObjectName(QStringLiteral("RedoToHere"));
  redo_button_->setToolTip(QStringLiteral("Redo every undone run below the selected one, and that run, oldest first"));

  auto* lower = new QSplitter(Qt::Horizontal);
  lower->addWidget(files_);
  lower->addWidget(view_);
  // Half each: the list's counts and marks leave its paths room only in a wide half.
  lower->setStretchFactor(0, 1);
  lower->setStretchFactor(1, 1);
  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(runs_);
  splitter->addWidget(lower);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);
  set_body_with_status(status_, {undo_button_, redo_button_}, splitter);
  // Focus given to the page or to its body lands in the run list.
  body()->setFocusProxy(runs_);
  setFocusProxy(runs_);
  setTabOrder(runs_, files_);
  setTabOrder(files_, view_);
  setTabOrder(view_, undo_button_);
  setTabOrder(undo_button_, redo_button_);

  // Selection changes made while filling are ignored, because fill_runs and refresh show the run
  // themselves.
  connect(runs_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (filling_) return;
    // The lists it was filled from may have been replaced since (the window reads the
    // journal between commands): then it is filled again first.
    if (!shows_current_history()) return refresh();
    show_run(item == nullptr ? -1 : runs_->indexOfTopLevelItem(item));
  });
  connect(files_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    if (!filling_) show_file(current.isValid() ? current.row() : -1);
  });
  connect(undo_button_, &QPushButton::clicked, this, &HistoryPage::undo_to_here);
  connect(redo_button_, &QPushButton::clicked, this, &HistoryPage::redo_to_here);
  // The timer stops itself once the page is hidden; showEvent starts it again.
  connect(follow_timer_, &QTimer::timeout, this, [this] {
    if (!isVisible()) return follow_timer_->stop();
    undo_store().Refresh();  // what another process did meanwhile (not while a command runs)
    refresh();
  });

  runs_font_ = std::make_unique<PageFont>(*runs_);
  files_font_ = std::make_unique<PageFont>(*files_);
  view_font_ = std::make_unique<PageFont>(*view_);
  // After a font change the fixed file columns are measured again, because their widths come from
  // the file list's font.
  add_command(command_id::fonts_changed, {.run = [this] {
                runs_font_->apply(*runs_);
                files_font_->apply(*files_);
                fit_file_columns();
                view_font_->apply(*view_);
              }});
  update_buttons();
}

HistoryPage::~HistoryPage() = default;

// Each showing reads the store anew, so the page is current before the timer's first tick.
void HistoryPage::showEvent(QShowEvent* event) {
  BorderPane::showEvent(event);
  undo_store().Refresh();
  refresh();
  follow_timer_->start(follow_interval_ms);
}

// Holds one tuple per run, in list order; a run without a record counts as number 0 and version 0.
// Any run that is added, dropped, reordered, undone or redone, or whose kept backups or
// changed-file count change, makes the signatures differ.
HistoryPage::Signature HistoryPage::signature_of(const std::vector<HistoryRun>& runs) {
  Signature signature;
  for (const HistoryRun& run : runs) {
    const RunRecord* record = run.command->record().get();
    signature.emplace_back(run.command, record ? record->id : 0, record ? record->version : 0, run.undone,
                           run.command->backups_kept(), run.command->files_changed());
  }
  return signature;
}

void HistoryPage::fit_file_columns() {
  const QFontMetrics metrics(files_->font());
  // The margin is four focus-frame margins plus 8 pixels.
  const int margin = 4 * files_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, files_) + 8;
  const auto widest = [&](std::initializer_list<QString> texts) {
    int width = 0;
    for (const QString& text : texts) width = std::max(width, metrics.horizontalAdvance(text));
    return width + margin;
  };
  // The count column is sized for its heading or a seven-digit number, and the state column for
  // its heading or the wider of its two marks.
  files_->header()->resizeSection(1, widest({QStringLiteral("Replacements"), QStringLiteral("0000000")}));
  files_->header()->resizeSection(2, widest({QStringLiteral("Since the run"), RunFilesModel::mark(FileState::changed_since),
                                             RunFilesModel::mark(FileState::backup_changed)}));
}

bool HistoryPage::shows_current_history() const {
  return signature_of(runs_newest_first(undo_store())) == signature_;
}

void HistoryPage::refresh() {
  std::vector<HistoryRun> runs = runs_newest_first(undo_store());
  Signature signature = signature_of(runs);
  // When nothing has changed, only the buttons are updated. The row-count check still forces a
  // fill when the list's rows do not match the runs.
  if (signature == signature_ && runs_->topLevelItemCount() == static_cast<int>(runs.size())) return update_buttons();
  // The run selected before stays selected, wherever it now is.
  // The runs shown may be gone from the store by now: the selected one is known by its
  // number in the journal, as the signature holds it.
  std::uint64_t selected = 0;
  if (shown_run_ >= 0 && shown_run_ < static_cast<int>(signature_.size()))
    selected = std::get<1>(signature_[static_cast<std::size_t>(shown_run_)]);
  runs_shown_ = std::move(runs);
  signature_ = std::move(signature);
  fill_runs();
  int index = 0;
  // The last run carrying the kept record number is chosen; with none, or with no run selected
  // before, row 0 (the newest) is chosen. For instance, record 17 at row 2 moves to row 3 after a
  // new run is recorded, and it stays selected.
  for (std::size_t i = 0; i < signature_.size() && selected != 0; ++i)
    if (std::get<1>(signature_[i]) == selected) index = static_cast<int>(i);
  // The current row is set under filling_, and show_run is called once afterwards, so the run is
  // not shown twice.
  filling_ = true;
  if (!runs_shown_.empty()) runs_->setCurrentItem(runs_->topLevelItem(index));
  filling_ = false;
  show_run(runs_shown_.empty() ? -1 : index);
}

void HistoryPage::fill_runs() {
  filling_ = true;
  // Clearing fires currentItemChanged, which filling_ keeps from reaching show_run.
  runs_->clear();
  QList<QTreeWidgetItem*> rows;
  for (const HistoryRun& run : runs_shown_) {
    const ReplaceCommand& command = *run.command;
    const SearchSpec& spec = command.spec();
    const QString change = one_line(spec.pattern) + QStringLiteral(" \u2192 ") + one_line(spec.replacement);
    auto* row = new QTreeWidgetItem(
        {to_qt(local_time_text(command.last_run())),
         shortened(one_line(spec.pattern)) + QStringLiteral(" \u2192 ") + shortened(one_line(spec.replacement)),
         folders_of(spec), QString::number(command.files_changed()), state_text(run_state(run)),
         front_end_text(command.made_by())});
    row->setToolTip(1, change);
    row->setToolTip(2, folders_of(spec));
    row->setTextAlignment(3, Qt::AlignRight);
    rows << row;
  }
  runs_->addTopLevelItems(rows);
  filling_ = false;
  status_->setText(runs_shown_.empty() ? QStringLiteral("No Replace All is recorded: the history is empty.")
                                       : QStringLiteral("%1 runs, newest first: select one to see its files.")
                                             .arg(runs_shown_.size()));
}

void HistoryPage::show_run(int index) {
  shown_run_ = index;
  // The file list and the view are emptied first, so a bad index, an unloadable record or an
  // undone run leaves nothing of the previously shown run.
  filling_ = true;
  files_model_->set_files({}, {});
  filling_ = false;
  view_->clear();
  update_buttons();
  if (index < 0 || index >= static_cast<int>(runs_shown_.size())) return;
  const HistoryRun& run = runs_shown_[static_cast<std::size_t>(index)];
  ReplaceCommand& command = *run.command;
  // A record that cannot be loaded is reported in the view with its damage text, and no files are
  // listed.
  if (!command.load_files(false)) {
    ChangeWriter writer(*view_, false);
    writer.failure(QStringLiteral("The record of this run cannot be used: %1. It cannot be undone or redone; Delete "
                                  "Undo Files forgets it.")
                       .arg(to_qt(command.damage())));
    return;
  }
  // A copy of its own: the run's may change under an Undo.
  auto listed = std::make_shared<std::vector<FileEntry>>();
  listed->reserve(command.files().size());
  for (const FileEntry& entry : command.files())
    if (!entry.backup.empty() || entry.replacements != 0) listed->push_back(entry);  // searched, not changed: not listed
  // The spec is kept for show_file, which reads each file with the run's encoding settings.
  shown_spec_ = command.spec();
  filling_ = true;
  files_model_->set_files(listed, command.spec().top_folders);
  filling_ = false;
  // An undone run gets only a note, with no file selected; otherwise the first file is selected
  // and shown.
  if (run.undone) {
    ChangeWriter writer(*view_, false);
    writer.context(QStringLiteral("This run was undone: its files are as they were before it. Redo to here makes it "
                                  "again."));
  } else if (files_model_->rowCount() > 0) {
    filling_ = true;
    files_->setCurrentIndex(files_model_->index(0, 0));
    filling_ = false;
    show_file(0);
  }
}

void HistoryPage::show_file(int row) {
  if (shown_run_ < 0 || row < 0 || row >= files_model_->rowCount()) return view_->clear();
  const FileEntry& entry = (*files_model_->files())[static_cast<std::size_t>(row)];
  ChangeWriter writer(*view_, false);
  writer.heading(to_qt(entry.path));
  // put_back, backup_gone and backup_changed end with their message. changed_since warns and then
  // goes on to show the combined changes, and as_run_left shows them plainly.
  switch (file_state(entry)) {
    case FileState::put_back:
      return writer.context(QStringLiteral("The run's change to this file was undone: it holds no backup of it."));
    case FileState::backup_gone:
      return writer.failure(QStringLiteral("Its backup %1 is gone: the run's change cannot be shown.").arg(to_qt(entry.backup)));
    case FileState::backup_changed:
      return writer.failure(QStringLiteral("The file at its backup's name %1 is no longer the backup the run made: the "
                                           "run's change cannot be shown.")
                                .arg(to_qt(entry.backup)));
    case FileState::changed_since:
      writer.failure(QStringLiteral("This file has changed since the run: the changes below are the run's and the "
                                    "later ones together."));
      break;
    case FileState::as_run_left: break;
  }
  try {
    // Both sides are read with the encoding and fallback the run used, up to compared_size_limit.
    // The current side is the target when one is set, otherwise the path.
    const FileReading reading = reading_of(shown_spec_, entry);
    const LoadedText before = load_text_file(entry.backup, reading.encoding, compared_size_limit, reading.fallback);
    const LoadedText now = load_text_file(entry.target.empty() ? entry.path : entry.target, reading.encoding,
                                          compared_size_limit, reading.fallback);
    const std::vector<ChangedSpan> spans = compare_texts(before.text, now.text);
    // At most 500 changes are written; the rest are counted in not_shown and reported in a single
    // line.
    const ShownChanges shown = show_differences(before.text, now.text, spans, shown_change_limit);
    if (spans.empty()) writer.context(QStringLiteral("The file is the same as its backup."));
    for (const ShownChange& change : shown.changes) writer.change(change, QStringLiteral("Line %1").arg(change.line));
    if (shown.not_shown != 0) writer.context(QStringLiteral("%1 more changes are not shown.").arg(shown.not_shown));
  } catch (const errors::BaseException& error) {
    writer.failure(to_qt(error.message()));
  } catch (const std::exception& error) {
    writer.failure(QString::fromUtf8(error.what()));
  }
}

void HistoryPage::update_buttons() {
  // Undo is offered only for a shown run not yet undone, and Redo only for an undone one; with no
  // run shown, both are off.
  const bool selected = shown_run_ >= 0 && shown_run_ < static_cast<int>(runs_shown_.size());
  const bool undone = selected && runs_shown_[static_cast<std::size_t>(shown_run_)].undone;
  undo_button_->setEnabled(selected && !undone);
  redo_button_->setEnabled(selected && undone);
}

void HistoryPage::undo_to_here() { step_to(shown_run_, true); }
void HistoryPage::redo_to_here() { step_to(shown_run_, false); }

void HistoryPage::step_to(int index, bool undo) {
  MainFrame* frame = main_frame();
  if (frame == nullptr || index < 0 || index >= static_cast<int>(runs_shown_.size())) return;
  if (!shows_current_history()) return refresh();  // the user sees the history as it is now first
  // The history as shown decides how many steps; each goes through the usual command, which
  // reads the journal first and asks its questions.
  const auto undone = static_cast<int>(std::count_if(runs_shown_.begin(), runs_shown_.end(),
                                                      [](const HistoryRun& run) { return run.undone; }));
  // With the undone runs at the top, take five runs where only row 0 is undone: undoing to row 3
  // takes 3 - 1 + 1 = 3 steps, for rows 1 to 3. With rows 0 to 2 undone, redoing to row 1 takes 3
  // - 1 = 2 steps. A count of zero or less runs no step.
  const int steps = undo ? index - undone + 1 : undone - index;
  UndoStore& store = undo_store();
  for (int step = 0; step < steps; ++step) {
    const std::size_t before = undo ? store.redo_count() : store.undo_count();
    // A command that does not run ends the loop, and the page is refreshed whatever number of
    // steps were made.
    if (!frame->execute(undo ? command_id::undo : command_id::redo)) break;
    if ((undo ? store.redo_count() : store.undo_count()) <= before) break;  // refused, or left files
  }
  refresh();
}

}  // namespace corvasta::ui
