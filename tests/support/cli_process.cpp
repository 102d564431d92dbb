/*
 * Runs the built corvasta-cli as a shell command whose XDG_CONFIG_HOME and XDG_STATE_HOME point
 * into the test's temporary folder. run_cli_command builds the command text. run_cli runs it
 * through popen, reads standard output from the pipe, and reads standard error back from a file.
 * start_cli runs the same command in a forked sh and does not wait for it.
 * wait_until_blocked_on_pipe polls the process's wchan.
 */
#include "support/cli_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace corvasta::test {

std::string quote(const std::string& text) {
  std::string out = "'";
  // Each single quote ends the quoted run, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run_cli_command(const std::string& arguments, const TempDir& dir, const std::string& environment,
                            const std::string& working_folder) {
  const std::string cli = std::string(CORVASTA_TEST_BINARY_DIR) + "/src/cli/corvasta-cli";
  const std::string folder = working_folder.empty() ? "" : "cd " + quote(working_folder) + " && ";
  // The caller's assignments come after the XDG ones, so they can set those variables again.
  return folder + "XDG_CONFIG_HOME=" + quote((dir / "config-home").string()) +
         " XDG_STATE_HOME=" + quote((dir / "state-home").string()) + " " + environment + " " + cli + " " + arguments;
}

CliRun run_cli(const std::string& arguments, const TempDir& dir, const std::string& environment,
               const std::string& working_folder) {
  // popen captures only standard output, so standard error goes to a file in dir that is read and
  // then removed.
  const std::string err_file = (dir / "stderr.out").string();
  const std::string command =
      run_cli_command(arguments, dir, environment, working_folder) + " 2>" + quote(err_file);
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  // A process ended by a signal gives -1, not an exit code.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = read_file(err_file);
  std::filesystem::remove(err_file);
  return run;
}

int start_cli(const std::string& arguments, const TempDir& dir, int report_fd, const std::string& stderr_path) {
  // exec makes the returned pid the command itself rather than a waiting shell; env is needed
  // because exec cannot take assignments before the program.
  const std::string command = "exec env " + run_cli_command(arguments, dir) + " 2>" + quote(stderr_path) +
                              (report_fd < 0 ? " >/dev/null" : "");
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only the child redirects, so the report reaches report_fd.
    if (report_fd >= 0) ::dup2(report_fd, STDOUT_FILENO);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

void wait_until_blocked_on_pipe(int pid) {
  for (;;) {
    std::ifstream channel("/proc/" + std::to_string(pid) + "/wchan");
    std::string waiting;
    std::getline(channel, waiting);
    // wchan names the kernel function the process sleeps in; this polls every millisecond with no
    // time limit.
    if (waiting.find("pipe") != std::string::npos) return;
    ::usleep(1000);
  }
}

}  // namespace corvasta::test
