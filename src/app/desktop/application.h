#pragma once
// The application object: start-up (settings, the main window at its placement, the
// stored folder, the welcome page on the first run, the command line, the Recent Folder
// list, the tip of the day) and exit (the settings written back). Lives for the whole
// process; user-interface thread only.

#include <QString>

#include <memory>
#include <string>

#include "app/command_line.h"

namespace corvasta::ui {
class MainFrame;
}

namespace corvasta {

class Application {
 public:
  // A test file larger than this is not loaded from the command line.
  static constexpr long long max_test_file_size = 65536;

  explicit Application(CommandLine command_line = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Returns false when the program should quit at once (the user cancelled after the
  // settings could not be read).
  bool start();
  // Closes the window for good, then copies the Recent Folder list into the settings and
  // writes them; nothing is written when the settings could not be read at start.
  void finish();

  // Applies the encoding, folder and test file of a command line: at start-up and when a
  // second instance hands its command line over. A -c option has no effect here.
  void apply_command_line(const CommandLine& command_line);

  ui::MainFrame* frame() const { return frame_.get(); }
  const std::wstring& config_file() const { return config_file_; }

 private:
  void add_application_commands();
  void select_start_folder();

  CommandLine command_line_;
  std::wstring config_file_;
  std::unique_ptr<ui::MainFrame> frame_;
};

}  // namespace corvasta
