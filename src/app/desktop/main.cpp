// The desktop program's entry point.
#include "app/command_line.h"
#include "app/crash_handler.h"
#include "app/desktop/crash_reporter.h"
#include "app/desktop/instance_server.h"

#include <QApplication>
#include <QMainWindow>

namespace {
// Before main, so that a crash during start-up is reported too.
[[maybe_unused]] const bool crash_handler_installed = corvasta::install_crash_handler();
}  // namespace

int main(int argc, char** argv) {
  // A crashed instance starts the program again to ask about its diagnostic file.
  if (const std::optional<int> exit_code = corvasta::desktop::run_crash_reporter_if_asked(argc, argv))
    return *exit_code;

  QApplication application(argc, argv);
  const std::wstring arguments = corvasta::argument_text(argc, argv);
  const corvasta::CommandLine command_line = corvasta::parse_command_line(arguments);
  if (command_line.single_instance && corvasta::desktop::hand_over_to_running_instance(arguments)) return 0;

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Corvasta"));
  window.show();
  // Until the main frame applies command lines itself, a handed-over one only brings the
  // window to the front.
  corvasta::desktop::InstanceServer instance_server(
      [&window](const corvasta::CommandLine&) { corvasta::desktop::bring_to_front(&window); });
  return QApplication::exec();
}
