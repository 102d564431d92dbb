// The desktop program's entry point.
#include "app/command_line.h"
#include "app/desktop/instance_server.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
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
