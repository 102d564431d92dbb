#pragma once
// corvasta-cli run as a user runs it: a real process, with its own settings and state
// folders inside a test's temporary folder.

#include <string>

#include "support/temp_dir.h"

namespace corvasta::test {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The argument quoted for the shell.
std::string quote(const std::string& text);

// Runs the built corvasta-cli with the arguments (shell syntax) and environment
// assignments, in working_folder when one is given. XDG_CONFIG_HOME and XDG_STATE_HOME
// point into dir, so the settings and undo journal of whoever runs the tests stay out of it,
// unless the environment assignments name other folders.
CliRun run_cli(const std::string& arguments, const TempDir& dir, const std::string& environment = "",
               const std::string& working_folder = "");
// The shell command that run_cli runs, without its redirection of standard error.
std::string run_cli_command(const std::string& arguments, const TempDir& dir, const std::string& environment = "",
                            const std::string& working_folder = "");

// Starts corvasta-cli as run_cli does, without waiting: its report goes to report_fd (or
// nowhere when it is -1), its standard error to the file stderr_path. The caller waits for
// the returned process.
int start_cli(const std::string& arguments, const TempDir& dir, int report_fd = -1,
              const std::string& stderr_path = "/dev/null");

// Waits until process pid blocks writing into a full pipe (its report, which nobody reads).
void wait_until_blocked_on_pipe(int pid);

}  // namespace corvasta::test
