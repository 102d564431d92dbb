// The desktop program's entry point.
#include "app/command_line.h"
#include "app/crash_handler.h"
#include "app/desktop/application.h"
#include "app/desktop/crash_reporter.h"
#include "app/desktop/instance_server.h"
#include "app/program_info.h"
#include "app/program_locale.h"
#include "ui/command_icons.h"
#include "ui/main_frame.h"

#include <QApplication>

#include <cstdio>

namespace {
// Before main, so that a crash during start-up is reported too.
[[maybe_unused]] const bool crash_handler_installed = corvasta::install_crash_handler();
}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that they work without a display.
  switch (corvasta::info_request(argc, argv)) {
    case corvasta::InfoRequest::help: std::fputs(corvasta::usage_text(), stdout); return 0;
    case corvasta::InfoRequest::version: std::fputs(corvasta::version_text("corvasta").c_str(), stdout); return 0;
    case corvasta::InfoRequest::none: break;
  }
  // A crashed instance starts the program again to ask about its diagnostic file.
  if (const std::optional<int> exit_code = corvasta::desktop::run_crash_reporter_if_asked(argc, argv))
    return *exit_code;

  QApplication qt_application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvasta"));
  QApplication::setOrganizationName(QStringLiteral("Orlend"));
  QApplication::setDesktopFileName(QStringLiteral("corvasta"));
  QApplication::setWindowIcon(corvasta::ui::application_icon());
  const std::wstring arguments = corvasta::argument_text(argc, argv);
  const corvasta::CommandLine command_line = corvasta::parse_command_line(arguments);
  if (command_line.single_instance && corvasta::desktop::hand_over_to_running_instance(arguments)) return 0;

  corvasta::set_program_locale();
  corvasta::Application application(command_line);
  // Listening before start-up, so that a second instance started while a start-up box (the
  // tip of the day) is open hands over instead of opening a second window.
  corvasta::desktop::InstanceServer instance_server([&application](const corvasta::CommandLine& handed_over) {
    corvasta::desktop::bring_to_front(application.frame());
    application.apply_command_line(handed_over);
  });
  if (!application.start()) return 0;
  const int status = QApplication::exec();
  application.finish();
  return status;
}
