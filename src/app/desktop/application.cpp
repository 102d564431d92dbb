/*
 * Starts the desktop program and shuts it down. start loads the settings from the configured or
 * default file, connects the undo store to a journal keeper, builds the main frame, registers the
 * About, tip and update commands, picks the start folder and applies the command line. finish
 * destroys the frame and then saves the settings. The dialogs are reached through service hooks
 * that the constructor fills only where none is installed yet, so each command calls whatever hook
 * is present when it runs. apply_command_line is also called later for command lines handed over
 * by a second instance.
 */
#include "app/desktop/application.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "app/desktop/update_checker.h"
#include "app/recent_folder_list.h"
#include "config/app_settings.h"
#include "config/settings_file.h"
#include "engine/undo/undo_journal_keeper.h"
#include "files/encodings.h"
#include "files/folder_source.h"
#include "ui/about_dialog.h"
#include "ui/command_ids.h"
#include "ui/folder_pane.h"
#include "ui/help_window.h"
#include "ui/journal_question.h"
#include "ui/main_frame.h"
#include "ui/question.h"
#include "ui/service_hooks.h"
#include "ui/tip_dialog.h"

namespace corvasta {
namespace {

using ui::service_hooks;

// Bit of the settings' once_only field that records that the welcome page has been opened; other
// bits of that field are left as they are.
constexpr std::uint32_t welcome_shown_bit = 1u << 0;

// Logical dots per inch of the primary screen, passed to load_settings; a default-constructed
// value when there is no primary screen.
ScreenResolution screen_resolution() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
}

// Runs a hook when it is installed.
template <typename Hook, typename... Args>
void call(const Hook& hook, Args&&... args) {
  // An empty hook is skipped without a word, so a test that clears a hook turns its command into a
  // no-op.
  if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

Application::Application(CommandLine command_line) : command_line_(std::move(command_line)) {
  // The real dialogs, unless a test has put its own in their place.
  ui::ServiceHooks& hooks = service_hooks();
  if (!hooks.open_help) hooks.open_help = [](const QString& topic) { ui::open_help_window(topic); };
  if (!hooks.show_about) hooks.show_about = [] { ui::show_about_box(ui::main_frame()); };
  if (!hooks.show_tip) hooks.show_tip = [](bool) { ui::show_tip_of_the_day(ui::main_frame()); };
  if (!hooks.check_for_updates) hooks.check_for_updates = [] { desktop::check_for_updates(ui::main_frame()); };
}

Application::~Application() = default;

bool Application::start() {
  // An empty config_file on the command line means the default file name.
  config_file_ = command_line_.config_file.empty() ? std::wstring(default_config_file_name) : command_line_.config_file;
  AppSettings& record = settings();
  // When loading fails, the error text is shown with Ok and Cancel; Ok carries on with start-up,
  // Cancel makes start return false.
  if (!load_settings(record, config_file_, screen_resolution())) {
    const auto answer = ui::ask(nullptr, {QString::fromStdString(record.error_text), {},
                                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning});
    if (answer != QMessageBox::Ok) return false;
  }
  recent_folder_list().load(record.recent_folders);

  // The undo history is the journal's, shared with corvasta-cli and earlier starts.
  static ui::WindowJournalReports journal_reports;
  // Both statics live until the process ends, so the store's pointer to the keeper stays valid
  // after the Application is gone; the reports get their parent window only once the frame exists.
  static JournalKeeper journal(journal_reports);
  journal.set_front_end(L"window");
  undo_store().set_keeper(&journal);
  undo_store().Refresh();
  frame_ = std::make_unique<ui::MainFrame>();
  journal_reports.set_parent(frame_.get());
  add_application_commands();
  frame_->show_at_placement();
  select_start_folder();
  // Opened only while the bit is clear; the bit is set right after and reaches the file when
  // finish saves the settings.
  if (!(record.once_only & welcome_shown_bit)) ui::open_help(QStringLiteral("Welcome.htm"));
  record.once_only |= welcome_shown_bit;
  // Runs after the stored start folder is selected, so a folder given on the command line is
  // selected last.
  apply_command_line(command_line_);
  // true marks the start-up showing; the menu command passes false.
  if (record.tip.hide_at_startup == 0) call(service_hooks().show_tip, true);
  return true;
}

void Application::finish() {
  // The window's pieces put their values into the settings as they go: the current folder
  // and the Replace page's checked values.
  frame_.reset();
  AppSettings& record = settings();
  record.recent_folders = recent_folder_list().stored_slots();
  save_settings(record, config_file_);  // a failure at exit is not reported
}

void Application::add_application_commands() {
  using namespace ui::command_id;
  frame_->add_command(about, {.run = [] { call(service_hooks().show_about); }});
  frame_->add_command(tip_of_the_day, {.run = [] { call(service_hooks().show_tip, false); }});
  frame_->add_command(check_for_updates, {.run = [] { call(service_hooks().check_for_updates); }});
}

void Application::select_start_folder() {
  if (auto* folders = frame_->findChild<ui::FolderPane*>()) folders->start();
}

void Application::apply_command_line(const CommandLine& command_line) {
  AppSettings& record = settings();
  if (!command_line.encoding.empty()) {
    record.encoding = command_line.encoding;
    record.notify_changed();
  }
  folder_source* folders = the_folder_source();
  // A folder is selected only when a folder source exists.
  if (!command_line.folder.empty() && folders) folders->select_folder(command_line.folder);
  if (!command_line.test_file.empty()) {
    // A file that cannot be read or is too large is skipped without a word.
    const QFileInfo file(QString::fromStdWString(command_line.test_file));
    // With max_test_file_size at 65536, a 65536-byte file is loaded and a 65537-byte one is not.
    if (file.isFile() && file.isReadable() && file.size() <= max_test_file_size) {
      // A non-empty command-line encoding has already been copied into the record above, so both
      // branches agree then; the choice matters only when none was given.
      const std::wstring& encoding = command_line.encoding.empty() ? record.encoding : command_line.encoding;
      call(service_hooks().load_test_file, command_line.test_file, resolve_encoding_name(encoding));
    }
  }
}

}  // namespace corvasta
