/*
 * Builds the main window and routes every command it shows. The constructor creates the menus and
 * toolbars from the command layouts, then the splitter with the folder pane and the main panel. It
 * then connects the table's triggered signal to execute and starts the idle timer. execute asks
 * route, which tries the frame's own handlers before each listed target, and afterwards runs
 * update_commands, which sets each action's enabled and checked state from the table's rules and
 * the focused rich text field. Placement comes from settings at construction and again at the
 * first show, and is written back only on an accepted close.
 */
#include "ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <iterator>

#include "app/recent_folder_list.h"
#include "app/resource_strings.h"
#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "files/folder_source.h"
#include "ui/command_icons.h"
#include "ui/command_ids.h"
#include "ui/command_rules.h"
#include "ui/command_table.h"
#include "ui/folder_change_prompt.h"
#include "ui/main_panel.h"
#include "ui/menu_bar_keys.h"
#include "ui/pane.h"
#include "ui/places.h"
#include "ui/question.h"
#include "ui/rich_text_field.h"
#include "ui/run_context.h"
#include "ui/service_hooks.h"
#include "ui/screen_fit.h"
#include "ui/splitter_pane.h"
#include "ui/status_bar.h"
#include "ui/web_page.h"

namespace corvasta::ui {
namespace {

// Set by the constructor and cleared by the destructor only while it still points at that frame;
// main_frame() returns it.
MainFrame* the_frame = nullptr;

// Bits of settings().control_bars: bit 0 shows the standard toolbar and bit 1 the font toolbar, so
// 3 shows both and 2 only the font bar.
constexpr std::uint32_t standard_toolbar_bit = 1u << 0;
constexpr std::uint32_t font_toolbar_bit = 1u << 1;
// Command states are re-evaluated four times a second even when no menu opens, no focus moves and
// no command runs.
constexpr int update_interval_ms = 250;
// How often a deferred close checks whether the running command has returned.
constexpr int close_poll_ms = 50;

bool busy() { return rules::busy(); }

QString maker_forum_address() { return QString::fromStdWString(settings().web_site) + QStringLiteral("/forums/"); }

}  // namespace

MainFrame* main_frame() { return the_frame; }

MainFrame::MainFrame(QWidget* parent)
    : QMainWindow(parent),
      commands_(new CommandTable(this)),
      run_context_(new RunContext(this)),
      splitter_(nullptr),
      folder_pane_(nullptr),
      panel_(nullptr),
      idle_timer_(new QTimer(this)),
      close_timer_(new QTimer(this)) {
  // Published first, so main_frame() already returns this frame while the rest of the constructor
  // runs.
  the_frame = this;
  setObjectName(QStringLiteral("CorvastaFrame"));
  setWindowTitle(string_text(string_id::application_name));
  setWindowIcon(application_icon());
  build_menus();
  build_toolbars();
  // The status bar gets a callback rather than a string, so each time it shows its idle text it
  // asks for the folder path current at that moment.
  status_ = new StatusBar(this, [this] { return idle_text(); });
  setStatusBar(status_);

  // The folder selector first, then the main panel: the order of the pane ring.
  splitter_ = new SplitterPane(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("ClientSplitter"));
  folder_pane_ = place_factories().folder_pane(splitter_);
  panel_ = new MainPanel(splitter_);
  splitter_->addWidget(folder_pane_);
  splitter_->addWidget(panel_);
  setCentralWidget(splitter_);

  add_frame_commands();
  // Every table action triggered from a menu or toolbar goes through execute, so it is routed and
  // checked for enablement like a command run from code.
  connect(commands_, &CommandTable::triggered, this, [this](unsigned id) { execute(id); });
  connect(idle_timer_, &QTimer::timeout, this, &MainFrame::update_commands);
  idle_timer_->start(update_interval_ms);
  // A focus change changes the scope the rules are evaluated in, so the pass runs again at once.
  connect(qApp, &QApplication::focusChanged, this, &MainFrame::update_commands);
  // Polls until the running command has returned; only then is the pending flag cleared and
  // close() retried, which runs closeEvent again with busy false.
  connect(close_timer_, &QTimer::timeout, this, [this] {
    if (busy()) return;
    close_timer_->stop();
    close_pending_ = false;
    // Closed meanwhile (the form may close the window itself when its command ends).
    if (isVisible()) close();
  });

  // Needs the splitter and the panel, so it comes after they exist; showEvent repeats the sizes
  // once the widgets have their real extent.
  restore_placement();
  status_->show_idle_text();
  // Gives the actions their enabled and checked states before the first timer tick.
  update_commands();
}

MainFrame::~MainFrame() {
  // The base destructor still moves the focus; no update pass may reach this half-gone frame.
  disconnect(qApp, nullptr, this, nullptr);
  if (the_frame == this) the_frame = nullptr;
}

// Menus by their position in the bar, which is the order of menu_layout(); an index out of range
// gives null.
QMenu* MainFrame::menu(int index) const {
  const QList<QAction*> popups = menuBar()->actions();
  return index >= 0 && index < popups.size() ? popups[index]->menu() : nullptr;
}

void MainFrame::build_menus() {
  for (const CommandGroup& group : menu_layout()) {
    QMenu* popup = menuBar()->addMenu(QString::fromUtf8(group.title));
    for (const unsigned id : group.items) {
      // An id of 0 in a layout stands for a separator.
      if (id == 0)
        popup->addSeparator();
      else
        popup->addAction(commands_->action(id));
    }
    // Each menu refreshes the command states just before it opens, so its items show the right
    // state at once.
    connect(popup, &QMenu::aboutToShow, this, &MainFrame::update_commands);
  }
  new MenuBarKeys(menuBar());
  QMenu* file = menu(0);
  // The recent-folder items are rebuilt each time the first menu opens, and once now so they are
  // there before its first showing.
  connect(file, &QMenu::aboutToShow, this, [this, file] { rebuild_recent_folders(file); });
  rebuild_recent_folders(file);
}

void MainFrame::build_toolbars() {
  const std::vector<CommandGroup>& layout = toolbar_layout();
  // layout[0] becomes the standard bar and layout[1] the font bar, so toolbar_layout() must hold
  // at least two groups; the layout title becomes the object name, the string table the visible
  // title.
  const unsigned titles[] = {string_id::standard_toolbar, string_id::font_toolbar};
  QToolBar* bars[2] = {};
  for (std::size_t i = 0; i < 2; ++i) {
    QToolBar* bar = addToolBar(string_text(titles[i]));
    bar->setObjectName(QString::fromUtf8(layout[i].title));
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setIconSize(QSize(16, 16));
    for (const unsigned id : layout[i].items) {
      if (id == 0)
        bar->addSeparator();
      else
        bar->addAction(commands_->action(id));
    }
    bars[i] = bar;
  }
  standard_ = bars[0];
  font_ = bars[1];
  // Shown or hidden only through the View menu, so the stored bits always match.
  setContextMenuPolicy(Qt::NoContextMenu);
  // A cleared bit hides its bar from the start.
  const std::uint32_t visible = settings().control_bars;
  standard_->setVisible((visible & standard_toolbar_bit) != 0);
  font_->setVisible((visible & font_toolbar_bit) != 0);
}

void MainFrame::add_frame_commands() {
  using namespace command_id;
  add_command(standard_toolbar, {.run = [this] { toggle_toolbar(standard_, standard_toolbar_bit); }});
  add_command(font_toolbar, {.run = [this] { toggle_toolbar(font_, font_toolbar_bit); }});
  // next_pane and previous_pane move the focus one pane forward or back through the ring; nothing
  // happens when neighbour_pane finds none.
  add_command(next_pane, {.run = [] {
                if (Pane* pane = neighbour_pane(1)) pane->take_focus();
              }});
  add_command(previous_pane, {.run = [] {
                if (Pane* pane = neighbour_pane(-1)) pane->take_focus();
              }});
  add_command(folder_selector, {.run = [this] { folder_pane_->take_focus(); }});
  add_command(increase_font, {.run = [this] { step_font_size(1); }});
  add_command(decrease_font, {.run = [this] { step_font_size(-1); }});
  // Flips the monospaced setting and, like the size steps, posts the fonts-changed command instead
  // of running it directly.
  add_command(fixed_pitch_font, {.run = [this] {
                settings().monospaced = !settings().monospaced;
                post_fonts_changed();
              }});
  add_command(help_topics, {.run = [] { open_help(); }});
  // The focused pane's own help is tried first; with no pane, or a pane that opens none, the
  // general help opens.
  add_command(context_help, {.run = [] {
                Pane* pane = current_pane();
                if (!pane || !pane->open_pane_help()) open_help();
              }});
  add_command(forums, {.run = [this] { open_web_page(this, QUrl(maker_forum_address())); }});
  add_command(exit, {.run = [this] { close(); }});
  add_command(refresh_idle_text, {.run = [this] { status_->show_idle_text(); }});
  // One command per slot; only the slot number is captured and the entry is looked up when the
  // command runs, so a slot beyond a list that has since shrunk does nothing.
  for (unsigned n = 0; n < recent_folder_count; ++n) {
    add_command(recent_folder_first + n,
                {.run =
                     [n] {
                       const std::vector<std::wstring>& entries = recent_folder_list().entries();
                       folder_source* folders = the_folder_source();
                       if (n < entries.size() && folders) folders->select_folder(entries[n]);
                     }});
  }
}

void MainFrame::rebuild_recent_folders(QMenu* file_menu) {
  // Deleting the previous entries also takes them out of the menu, so repeated showings never
  // double the list.
  for (QAction* action : recent_actions_) delete action;
  recent_actions_.clear();
  QAction* placeholder = commands_->action(command_id::recent_folder_first);
  const std::vector<std::wstring>& entries = recent_folder_list().entries();
  // The table's own first recent-folder action stays in the menu as a placeholder, visible only
  // while the list is empty, and marks where the entries go.
  placeholder->setVisible(entries.empty());
  const QList<QAction*> items = file_menu->actions();
  const qsizetype at = items.indexOf(placeholder);
  // Entries go before the item after the placeholder, so they follow it in list order; when the
  // placeholder is last, before is null and insertAction appends.
  QAction* before = at + 1 < items.size() ? items[at + 1] : nullptr;
  for (std::size_t n = 0; n < entries.size(); ++n) {
    auto* action = new QAction(QString::fromStdWString(RecentFolderList::menu_text(n, entries[n])), file_menu);
    action->setStatusTip(QString::fromStdWString(entries[n]));
    const unsigned id = command_id::recent_folder_first + static_cast<unsigned>(n);
    action->setData(id);
    // Each entry runs its slot's command through execute, so that id's enabling rule applies as it
    // does for the table's action.
    connect(action, &QAction::triggered, this, [this, id] { execute(id); });
    file_menu->insertAction(before, action);
    recent_actions_.push_back(action);
  }
}

// The frame's own handlers win; after them the targets are asked in the order command_targets()
// lists them and the first that has a handler is returned.
const CommandTarget* MainFrame::route_target(unsigned id) const {
  if (own_.handler_for(id)) return &own_;
  for (CommandTarget* target : command_targets())
    if (target->handler_for(id)) return target;
  return nullptr;
}

const CommandHandler* MainFrame::route(unsigned id) const {
  const CommandTarget* target = route_target(id);
  return target ? target->handler_for(id) : nullptr;
}

CommandScope MainFrame::focus_scope() {
  // qobject_cast yields null when no widget has the focus or the focused widget is no
  // RichTextField.
  return CommandScope{qobject_cast<const RichTextField*>(QApplication::focusWidget())};
}

bool MainFrame::is_enabled(unsigned id) const {
  const CommandHandler* handler = route(id);
  // A handler registered without a run function counts as not taking the command.
  if (handler == nullptr || !handler->run) return false;
  const CommandSpec* spec = command_spec(id);
  // A command with no spec in the table has no rule and is enabled whenever some handler takes it.
  return spec == nullptr || rule_allows(spec->enabled, focus_scope());
}

bool MainFrame::execute(unsigned id) {
  if (id == command_id::fonts_changed) {
    // Offered to every target; a copy, since a handler may add or remove targets.
    const std::vector<CommandTarget*> targets = command_targets();
    bool handled = false;
    for (CommandTarget* target : targets) {
      if (const CommandHandler* handler = target->handler_for(id)) {
        if (handler->run) handler->run();
        handled = true;
      }
    }
    // True when at least one target has a handler, even one without run; the frame's own handlers
    // are not asked for this command.
    return handled;
  }
  // Every other command runs only when is_enabled agrees, which guarantees route is not null on
  // the next line.
  if (!is_enabled(id)) return false;
  route(id)->run();
  update_commands();
  return true;
}

void MainFrame::update_commands() {
  undo_store().Refresh();  // runs corvasta-cli made or undid meanwhile (not while a command runs)
  // Taken once for the whole pass, so every rule sees the same focused field.
  const CommandScope scope = focus_scope();
  for (const CommandSpec& spec : command_specs()) {
    QAction* action = commands_->action(spec.id);
    const CommandHandler* handler = route(spec.id);
    // The same test as is_enabled, with the scope shared across the loop.
    action->setEnabled(handler != nullptr && handler->run && rule_allows(spec.enabled, scope));
    // Only commands with a checked rule are checkable; with no handler the mark is cleared
    // whatever the rule says.
    action->setCheckable(spec.checked != nullptr);
    if (spec.checked != nullptr) action->setChecked(handler != nullptr && spec.checked(scope));
  }
}

// Moves font_scale one entry along font_steps: 140 with step 1 becomes 160, while 200 with step 1
// or 100 with step -1 stays as it is and posts nothing.
void MainFrame::step_font_size(int step) {
  std::int32_t& scale = settings().font_scale;
  const auto* at = std::ranges::find(font_steps, scale);
  if (at == std::end(font_steps)) return;  // a size between the steps is left as it is
  const auto index = (at - std::begin(font_steps)) + step;
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(std::size(font_steps))) return;
  scale = font_steps[index];
  post_fonts_changed();
}

void MainFrame::post_fonts_changed() {
  // Queued, so the fonts-changed broadcast runs from the event loop after the current command has
  // returned rather than inside it.
  QMetaObject::invokeMethod(this, [this] { execute(command_id::fonts_changed); }, Qt::QueuedConnection);
}

void MainFrame::toggle_toolbar(QToolBar* bar, std::uint32_t bit) {
  // The new visibility is the opposite of the current one, and the matching bit of control_bars
  // follows it so the next start shows the same bars.
  const bool show = bar->isHidden();
  bar->setVisible(show);
  if (show)
    settings().control_bars |= bit;
  else
    settings().control_bars &= ~bit;
}

QString MainFrame::idle_text() const {
  folder_source* folders = the_folder_source();
  // An empty string when no folder source exists.
  return folders ? QString::fromStdWString(folders->current_path()) : QString();
}

void MainFrame::closeEvent(QCloseEvent* event) {
  if (busy()) {
    // A command is running inside this very event loop: ask it to stop, and close once it
    // has returned, so it never writes to a log or progress bar that is gone.
    event->ignore();
    // Further close requests while waiting neither send cancel again nor restart the timer.
    if (!close_pending_) {
      close_pending_ = true;
      execute(command_id::cancel);
      close_timer_->start(close_poll_ms);
    }
    return;
  }
  undo_store().Refresh();  // after a Delete Undo Files of corvasta-cli, nothing is left to ask about
  // Only a Cancel answer keeps the window open; then no placement is stored either.
  if (undo_store().backups_exist && ask_delete_backups(this) == QMessageBox::Cancel) {
    event->ignore();
    return;
  }
  // Stored only on an accepted close, so a refused close leaves the settings unchanged.
  store_placement();
  event->accept();
}

void MainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show applies the stored splitter sizes; later shows keep the positions the user
  // has dragged.
  if (placed_) return;
  // The splitters know their real extent only now.
  placed_ = true;
  splitter_->set_first_size(settings().main_placement.folder_pane_width);
  panel_->restore_height();
}

void MainFrame::restore_placement() {
  const WindowPlacement& placement = settings().main_placement;
  // A width or height of zero or less leaves Qt's default geometry in place.
  if (placement.width > 0 && placement.height > 0) {
    // A first start on a small screen, or a placement stored on a larger one, fits the
    // screen it opens on.
    setGeometry(fitted_on_screen(QRect(placement.left, placement.top, placement.width, placement.height),
                                 available_area_at(QPoint(placement.left, placement.top))));
  }
  // Set here as well as in showEvent, since sizes given before the first show may not hold.
  splitter_->set_first_size(placement.folder_pane_width);
  panel_->restore_height();
}

void MainFrame::store_placement() {
  WindowPlacement& placement = settings().main_placement;
  // When maximized, minimized or full screen, the normal rectangle is stored, so the next start
  // gets the size the window would return to.
  const QRect normal = (isMaximized() || isMinimized() || isFullScreen()) ? normalGeometry() : geometry();
  if (normal.isValid()) {
    placement.left = normal.left();
    placement.top = normal.top();
    placement.width = normal.width();
    placement.height = normal.height();
  }
  // Codes read by show_at_placement: 0 normal, 1 maximized, 2 minimized; a full-screen window
  // stores 0.
  placement.show_state = isMinimized() ? 2 : isMaximized() ? 1 : 0;
  placement.folder_pane_width = splitter_->first_size();
  panel_->store_height();
}

void MainFrame::show_at_placement() {
  // Any other stored value shows the window normally.
  switch (settings().main_placement.show_state) {
    case 1: showMaximized(); break;
    case 2: showMinimized(); break;
    default: show(); break;
  }
  // The folder selector gets the first focus after the window appears.
  folder_pane_->take_focus();
  repaint();
}


}  // namespace corvasta::ui
