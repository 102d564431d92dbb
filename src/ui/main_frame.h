#pragma once
// The main window: menu bar, the standard and font toolbars, the status bar, and the
// client splitter with the folder selector on the left and the main panel (upper and lower
// tabbed panes) on the right. It owns the command table and the run context (busy, cancel
// and event pumping), and routes every command: first to its own handlers, then to the
// listed CommandTargets in order (the fonts-changed command to all of them). One update
// pass evaluates the table's rules before a menu shows, after each command, when the focus
// moves and on a short idle timer.
// User-interface thread only; one frame per process.

#include <QMainWindow>
#include <QPointer>

#include "ui/command_table.h"
#include "ui/command_target.h"

class QMenu;
class QTimer;
class QToolBar;

namespace corvasta::ui {

class CommandTable;
class MainPanel;
class Pane;
class RunContext;
class SplitterPane;
class StatusBar;

class MainFrame : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int font_steps[] = {100, 120, 140, 160, 180, 200};

  explicit MainFrame(QWidget* parent = nullptr);
  ~MainFrame() override;

  // Shows the window as the stored placement says: maximized, minimized or normal.
  void show_at_placement();

  // Runs a command through the routing; returns whether someone handled it.
  bool execute(unsigned id);
  // The handler that would take the command now, or null; and the target it belongs to.
  const CommandHandler* route(unsigned id) const;
  const CommandTarget* route_target(unsigned id) const;
  // Someone takes the command now and the table's rule enables it.
  bool is_enabled(unsigned id) const;
  // Handlers of the frame itself and of the application, offered before every target.
  void add_command(unsigned id, CommandHandler handler) { own_.add_command(id, std::move(handler)); }
  // The one update pass: evaluates the table's enabling rule and check mark of every
  // command; a command nobody takes is disabled.
  void update_commands();

  CommandTable& commands() const { return *commands_; }
  // Busy and cancel state of the command that runs, and the pumping meanwhile.
  RunContext& run_context() const { return *run_context_; }
  StatusBar* status() const { return status_; }
  QToolBar* standard_bar() const { return standard_; }
  QToolBar* font_bar() const { return font_; }
  SplitterPane* client_splitter() const { return splitter_; }
  Pane* folder_pane() const { return folder_pane_; }
  MainPanel* main_panel() const { return panel_; }
  QMenu* menu(int index) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build_menus();
  void build_toolbars();
  void add_frame_commands();
  void rebuild_recent_folders(QMenu* file_menu);
  void restore_placement();
  void store_placement();
  void step_font_size(int step);
  void post_fonts_changed();
  void toggle_toolbar(QToolBar* bar, std::uint32_t bit);
  QString idle_text() const;
  // The scope of the window's rules: the text field with the focus.
  static CommandScope focus_scope();

  CommandTarget own_{false};
  CommandTable* commands_;
  RunContext* run_context_;
  StatusBar* status_;
  QToolBar* standard_ = nullptr;
  QToolBar* font_ = nullptr;
  SplitterPane* splitter_;
  Pane* folder_pane_;
  MainPanel* panel_;
  QTimer* idle_timer_;
  QTimer* close_timer_;
  std::vector<QAction*> recent_actions_;
  bool close_pending_ = false;
  bool placed_ = false;
};

// The frame while one exists, else null.
MainFrame* main_frame();

}  // namespace corvasta::ui
