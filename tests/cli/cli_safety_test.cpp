// corvasta-cli stopped by signals, and the program's own files in the folders it works on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <cctype>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cli_process.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

std::string cli_path() { return std::string(CORVASTA_TEST_BINARY_DIR) + "/src/cli/corvasta-cli"; }

// A corvasta-cli process whose report goes into a pipe that is read only when asked.
class CliProcess {
 public:
  CliProcess(const TempDir& dir, std::vector<std::string> arguments) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // The settings and the undo journal of whoever runs the tests stay out of it.
    const std::string config_home = "XDG_CONFIG_HOME=" + (dir / "config-home").string();
    const std::string state_home = "XDG_STATE_HOME=" + (dir / "state-home").string();
    arguments.insert(arguments.begin(), cli_path());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::putenv(const_cast<char*>(config_home.c_str()));
      ::putenv(const_cast<char*>(state_home.c_str()));
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~CliProcess() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    ::close(out_);
  }

  // Waits until the process blocks writing its report into the full pipe: it is then
  // inside the run's loop, between two files.
  void wait_until_report_blocks() { test::wait_until_blocked_on_pipe(pid_); }
  // Sends a signal and waits until the process has taken it (it is no longer pending).
  void signal(int number) {
    ::kill(pid_, number);
    const std::string bit = std::to_string(number);
    for (;;) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      std::string line;
      unsigned long long pending = 0;
      while (std::getline(status, line))
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
          pending |= std::stoull(line.substr(7), nullptr, 16);
      if ((pending & (1ull << (number - 1))) == 0) return;
      ::usleep(1000);
    }
  }
  // Reads the rest of the report and waits for the process to end.
  std::string finish() {
    std::string out;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(out_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    wait();
    return out;
  }
  int status() const { return status_; }
  pid_t pid() const { return pid_; }

 private:
  void wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
  }
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
};

// SIGTERM and SIGHUP cancel like Ctrl+C; a second signal of any of them ends the process
// at once, by that signal.
TEST(CliSignals, FirstSignalCancelsSecondEndsAtOnce) {
  struct Row {
    std::vector<int> signals;
    bool cancelled;  // else killed by the last signal
  } rows[] = {
      {{SIGINT}, true},
      {{SIGTERM}, true},
      {{SIGHUP}, true},
      {{SIGINT, SIGINT}, false},
      {{SIGTERM, SIGINT}, false},
      {{SIGHUP, SIGTERM}, false},
  };
  TempDir dir;
  // Enough report for the pipe to fill up long before the end of the run.
  for (int i = 0; i < 2500; ++i) write_file(dir / ("file-with-a-rather-long-name-" + std::to_string(i)), "text");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.signals.size() * 100 + row.signals.back());
    CliProcess cli(dir, {"--color=never", "-s", "absent", dir.path().string()});
    cli.wait_until_report_blocks();
    for (int number : row.signals) cli.signal(number);
    const std::string out = cli.finish();
    if (row.cancelled) {
      ASSERT_TRUE(WIFEXITED(cli.status()));
      EXPECT_EQ(WEXITSTATUS(cli.status()), 1);
      EXPECT_NE(out.find("\nCommand interrupted!\nNumber of files searched: 2500\n"), std::string::npos);
      EXPECT_NE(out.find("=== END REPLACE COMMAND ===\n"), std::string::npos);
    } else {
      ASSERT_TRUE(WIFSIGNALED(cli.status()));
      EXPECT_EQ(WTERMSIG(cli.status()), row.signals.back());
      EXPECT_EQ(out.find("=== END REPLACE COMMAND ==="), std::string::npos);
    }
  }
}

int run_cli(const TempDir& dir, std::vector<std::string> arguments, std::string* out = nullptr) {
  CliProcess cli(dir, std::move(arguments));
  const std::string report = cli.finish();
  if (out != nullptr) *out = report;
  return WIFEXITED(cli.status()) ? WEXITSTATUS(cli.status()) : -1;
}

// A folder's .hidden is never a file of the set, even with --hidden: replacing in it
// would un-hide the backups and then replace inside them. Nor is a backup that the undo
// history records, hidden or not: it may be the only copy of an original.
TEST(CliProgramFiles, HiddenListAndRecordedBackupsAreNeverSearched) {
  TempDir dir;
  write_file(dir / "a.txt", "a.txt");
  ASSERT_EQ(run_cli(dir, {"--color=never", "-s", "a.txt", "-r", "b.txt", dir.path().string()}), 0);
  EXPECT_EQ(read_file(dir / ".hidden"), "a.txt-00\n");
  std::string out;
  EXPECT_EQ(run_cli(dir, {"--color=never", "--hidden", "-s", "a.txt", "-r", "b.txt", dir.path().string()}, &out), 1);
  EXPECT_EQ(read_file(dir / ".hidden"), "a.txt-00\n");
  EXPECT_EQ(out.find("/.hidden:"), std::string::npos);
  EXPECT_EQ(out.find("a.txt-00:"), std::string::npos);
  EXPECT_EQ(read_file(dir / "a.txt-00"), "a.txt");
  EXPECT_FALSE(fs::exists(dir / "a.txt-00-00"));
}

// A new .hidden left under its temporary name by a process killed before the rename is no
// file to search, even with --hidden; the next Replace All in the folder removes it when its
// process no longer runs (a dry run changes nothing, and a running process's stays).
TEST(CliProgramFiles, LeftoverHiddenListsAreRemovedByTheNextRun) {
  TempDir dir;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = ".hidden.tmp-" + std::to_string(gone) + "-n1";
  const std::string alive = ".hidden.tmp-" + std::to_string(::getpid()) + "-n1";
  write_file(dir / dead, "qzx-00\n");
  write_file(dir / alive, "qzx-00\n");
  write_file(dir / "a.txt", "qzx\n");
  const std::vector<std::string> run = {"--color=never", "--hidden", "-s", "qzx", "-r", "Q", dir.path().string()};
  std::vector<std::string> dry_run = run;
  dry_run.insert(dry_run.begin() + 1, "--dry-run");
  std::string out;
  EXPECT_EQ(run_cli(dir, dry_run, &out), 0);
  EXPECT_EQ(out.find(".hidden.tmp-"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / dead));
  ASSERT_EQ(run_cli(dir, run, &out), 0);
  EXPECT_EQ(out.find(".hidden.tmp-"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / dead));
  EXPECT_EQ(read_file(dir / alive), "qzx-00\n");
  EXPECT_EQ(read_file(dir / "a.txt"), "Q\n");
}

// A .hidden that is a symbolic link stays one, and the list it points to gets the names.
TEST(CliProgramFiles, HiddenListThatIsALinkStaysALink) {
  TempDir dir;
  fs::create_directories(dir / "h/tree");
  fs::create_directories(dir / "h/shared");
  write_file(dir / "h/shared/list", "keep\n");
  fs::create_symlink("../shared/list", dir / "h/tree/.hidden");
  write_file(dir / "h/tree/a.txt", "qzx\n");
  ASSERT_EQ(run_cli(dir, {"--color=never", "-s", "qzx", "-r", "Q", (dir / "h/tree").string()}), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "h/tree/.hidden"));
  EXPECT_EQ(read_file(dir / "h/shared/list"), "keep\na.txt-00\n");
  EXPECT_EQ(read_file(dir / "h/tree/a.txt"), "Q\n");
}

// The stop for a folder where no temporary file can be made names that folder.
TEST(CliProgramFiles, FolderWithoutTemporaryFilesIsNamed) {
  TempDir dir;
  fs::create_directory(dir / "d");
  fs::create_symlink("/proc/version", dir / "d/version");
  std::string out;
  EXPECT_EQ(run_cli(dir, {"--color=never", "--system", "--read-only", "-s", "qzx", "-r", "Q", (dir / "d").string()}, &out), 2);
  EXPECT_NE(out.find("\n/proc: "), std::string::npos) << out;
}

// What a folder tree holds: each file's bytes and inode, by path relative to the top.
struct Entry {
  std::string content;
  ino_t inode = 0;
};
std::map<std::string, Entry> snapshot(const fs::path& top) {
  std::map<std::string, Entry> files;
  for (const auto& item : fs::recursive_directory_iterator(top)) {
    if (!item.is_regular_file()) continue;
    struct stat info {};
    ::stat(item.path().c_str(), &info);
    files[fs::relative(item.path(), top).string()] = {read_file(item.path()), info.st_ino};
  }
  return files;
}

// Whether the name ends like a backup's: "-" and two digits.
bool is_backup_name(const std::string& name) {
  const std::size_t n = name.size();
  return n > 3 && name[n - 3] == '-' && std::isdigit(static_cast<unsigned char>(name[n - 2])) &&
         std::isdigit(static_cast<unsigned char>(name[n - 1]));
}

bool listed_hidden(const fs::path& top, const std::string& relative) {
  const fs::path path = top / relative;
  const fs::path list = path.parent_path() / ".hidden";
  if (!fs::exists(list)) return false;
  std::istringstream lines(read_file(list));
  for (std::string line; std::getline(lines, line);)
    if (line == path.filename().string()) return true;
  return false;
}

// corvasta-cli killed (SIGKILL) at random moments of a run over a few hundred files:
// every file is whole, old or new; every new one has its hidden backup; nothing temporary
// is left; and the next run finishes the job without touching a backup.
TEST(CliCrash, KilledAtRandomMomentsLosesNothing) {
  // In memory where possible: the syncs of a disk would make each run take seconds, and
  // what is checked here is the order of the steps, not the disk.
  const fs::path memory = "/dev/shm";
  TempDir dir(::access(memory.c_str(), W_OK) == 0 ? memory : fs::temp_directory_path());
  const fs::path top = dir / "tree";
  const auto original = [](int i) {
    std::string text;
    for (int line = 0; line < 20; ++line) text += "line " + std::to_string(line) + " of file " + std::to_string(i) + " old\n";
    return text;
  };
  const auto replaced = [](std::string text) {
    for (std::size_t at = text.find(" old\n"); at != std::string::npos; at = text.find(" old\n", at)) text.replace(at, 5, " new\n");
    return text;
  };
  const auto make_tree = [&] {
    fs::remove_all(top);
    for (int folder = 0; folder < 3; ++folder) fs::create_directories(top / ("d" + std::to_string(folder)));
    for (int i = 0; i < 300; ++i) write_file(top / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i) + ".txt"), original(i));
  };
  const std::vector<std::string> arguments = {"--color=never", "-R", "-s", "old", "-r", "new", top.string()};

  // An undisturbed run tells how long a run takes.
  make_tree();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_cli(dir, arguments), 0);
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  std::mt19937 random(std::random_device{}());
  for (int kill = 0; kill < 10; ++kill) {
    make_tree();
    fs::remove_all(dir / "state-home");  // the undo journal of the runs before
    const auto moment = std::uniform_int_distribution<long>(0, duration.count())(random);
    SCOPED_TRACE("killed after " + std::to_string(moment) + " us");
    {
      CliProcess cli(dir, arguments);
      ::usleep(static_cast<useconds_t>(moment));
      ::kill(cli.pid(), SIGKILL);
      cli.finish();
    }
    const auto after_kill = snapshot(top);
    std::vector<std::string> left_lists;  // a kill between naming a new .hidden and renaming it
    for (const auto& [name, entry] : after_kill) {
      SCOPED_TRACE(name);
      EXPECT_EQ(fs::path(name).filename().string().rfind("TMP", 0), std::string::npos);  // no temporary file
      if (fs::path(name).filename().string().rfind(".hidden.tmp-", 0) == 0) {
        left_lists.push_back(name);  // the next run in the folder removes it
        continue;
      }
      EXPECT_EQ(name.find(".tmp-"), std::string::npos);
      if (is_backup_name(name) || fs::path(name).filename() == ".hidden") {
        EXPECT_TRUE(is_backup_name(name) ? listed_hidden(top, name) : true);  // every backup hidden
        continue;
      }
      const int i = std::stoi(fs::path(name).stem().string().substr(1));
      ASSERT_TRUE(entry.content == original(i) || entry.content == replaced(original(i)));
      if (entry.content != original(i)) {
        ASSERT_EQ(after_kill.count(name + "-00"), 1u);
        EXPECT_EQ(after_kill.at(name + "-00").content, original(i));
      }
    }

    const int next_run = run_cli(dir, arguments);  // 1 when the killed run had finished
    ASSERT_TRUE(next_run == 0 || next_run == 1) << next_run;
    const auto finished = snapshot(top);
    for (const std::string& name : left_lists) EXPECT_EQ(finished.count(name), 0u) << name;
    for (const auto& [name, entry] : after_kill)
      if (is_backup_name(name)) {
        ASSERT_EQ(finished.count(name), 1u) << name;
        EXPECT_EQ(finished.at(name).content, entry.content) << name;
        EXPECT_EQ(finished.at(name).inode, entry.inode) << name;
      }
    for (const auto& [name, entry] : finished) {
      if (is_backup_name(name) || fs::path(name).filename() == ".hidden") {
        EXPECT_FALSE(is_backup_name(name.substr(0, name.size() - 3))) << name;  // no backup of a backup
        continue;
      }
      const int i = std::stoi(fs::path(name).stem().string().substr(1));
      EXPECT_EQ(entry.content, replaced(original(i))) << name;
      const bool kept = (finished.count(name + "-00") && finished.at(name + "-00").content == original(i)) ||
                        (finished.count(name + "-01") && finished.at(name + "-01").content == original(i));
      EXPECT_TRUE(kept) << name;
    }
  }
}

}  // namespace
}  // namespace corvasta
