#pragma once
// Where the window reaches services that other windows provide: help, the tip of the day,
// the About box, the update check and the Test pane's loading of a file. Each window
// installs its hook when it exists; until then the hook is empty and the call does nothing.
// User-interface thread only.

#include <QString>

#include <functional>
#include <string>

namespace corvasta::ui {

struct ServiceHooks {
  // Shows the help at a topic ("Welcome.htm", "UIFolder.htm", ...); the default page when
  // the topic is empty.
  std::function<void(const QString& topic)> open_help;
  // Shows the tip of the day; at_startup is true for the tip shown when the program starts.
  std::function<void(bool at_startup)> show_tip;
  std::function<void()> show_about;
  std::function<void()> check_for_updates;
  // The Test pane: loads a file decoded with a converter name and brings the pane to the
  // front (a test file named on the command line).
  std::function<void(const std::wstring& path, const std::wstring& converter)> load_test_file;
};

ServiceHooks& service_hooks();

// Calls the hook when installed.
void open_help(const QString& topic = {});

}  // namespace corvasta::ui
