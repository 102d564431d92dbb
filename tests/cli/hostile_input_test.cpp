// corvasta-cli against expressions and formats built to exhaust it: refused before the run
// or stopped, never a crash, and no file touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_process.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::quote;
using test::read_file;
using test::run_cli;
using test::TempDir;
using test::write_file;

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The argument, kept in a file and read back by the shell: a command line holds no more than
// 128 KiB, an argument alone may.
std::string long_argument(const TempDir& dir, const std::string& text) {
  static int count = 0;
  const fs::path file = dir / ("argument" + std::to_string(++count));
  write_file(file, text);
  return "\"$(cat " + quote(file.string()) + ")\"";
}

bool has_temporary_file(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(dir / "t"))
    if (entry.path().filename().string().rfind("TMP", 0) == 0) return true;
  return false;
}

TEST(HostileInput, NestingIsRefusedBeforeTheRunBeyondTheLimits) {
  const std::string too_deep_format = "Please correct the replacement format: The replacement nests groups and "
                                      "conditionals more than 1000 deep.\n";
  TempDir dir;
  const auto arg = [&dir](const std::string& text) { return long_argument(dir, text); };
  struct Row {
    std::string arguments;
    int status;
    std::string err;       // expected start of standard error
    std::string content;   // of t/a.txt afterwards
  } rows[] = {
      // The deepest replacement accepted, and one level more.
      {"-s qzx --format extended -r " + arg(repeat("(", 1000) + "x" + repeat(")", 1000)), 0, "", "x\n"},
      {"-s qzx --format extended -r " + arg(repeat("(", 1001) + "x" + repeat(")", 1001)), 2, too_deep_format, "qzx\n"},
      {"-x -s '(q)zx' --format extended -r " + arg(repeat("?1a", 1000)), 0, "", repeat("a", 1000) + "\n"},
      {"-x -s '(q)zx' --format extended -r " + arg(repeat("?1a", 1001)), 2, too_deep_format, "qzx\n"},
      {"-s qzx --format extended -r " + arg(repeat("(", 65000) + repeat(")", 65000)), 2, too_deep_format, "qzx\n"},
      {"-x -s '(q)zx' --format extended -r " + arg(repeat("(?1", 32000) + repeat(")", 32000)), 2, too_deep_format,
       "qzx\n"},
      // Only the extended syntax nests: elsewhere parentheses are plain text.
      {"-s qzx --format perl -r " + arg(repeat("(", 5000)), 0, "", repeat("(", 5000) + "\n"},
      // The expression library refuses deep expressions itself.
      {"-x -s " + arg(repeat("(", 399) + "qzx" + repeat(")", 399)) + " -r Q", 0, "", "Q\n"},
      {"-x -s " + arg(repeat("(", 60000) + "qzx" + repeat(")", 60000)) + " -r Q", 2,
       "Please correct the regular expression: Exceeded nested brace limit.", "qzx\n"},
      {"--filename-regex -i " + arg(repeat("(", 60000) + "a" + repeat(")", 60000)) + " -s qzx", 2,
       "Please correct the wildcard regular expression: Exceeded nested brace limit.", "qzx\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.substr(0, 60));
    fs::create_directories(dir / "t");
    write_file(dir / "t/a.txt", "qzx\n");
    const CliRun run = run_cli("--color=never " + row.arguments + " " + quote((dir / "t").string()), dir);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.err.substr(0, row.err.size()), row.err);
    EXPECT_TRUE(read_file(dir / "t/a.txt") == row.content);
    EXPECT_FALSE(has_temporary_file(dir));
  }
}

// Waits until condition holds or the time is up; returns whether it held.
template <typename Condition>
bool wait_for(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Processor time the process has used so far.
std::chrono::milliseconds processor_time(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto after_name = line.rfind(')');
  if (after_name == std::string::npos) return {};
  std::istringstream fields(line.substr(after_name + 2));
  std::string field;
  long ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index)
    if (index == 14 || index == 15) ticks += std::stol(field);  // user and system time
  return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// Whether the process holds an unnamed (temporary) file of the folder open.
bool writing_into(pid_t process, const fs::path& folder) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (target.rfind(folder.string() + "/", 0) == 0 && target.find("(deleted)") != std::string::npos) return true;
  }
  return false;
}

// Short lines of "a": the first alternative matches at every line end, and each attempt
// between two matches scans to the end of the text: a minute for 128 KiB. The time from one
// match to the next is the line's length times the text's, so with short lines even a slow
// (sanitizer) build meets the cancel often.
std::string slow_matches() {
  std::string text;
  for (int line = 0; line < 16384; ++line) text += std::string(7, 'a') + "\n";
  return text;
}

// 2 MiB, eight views of decoded text, where the expression finds nothing for many seconds:
// only the view changes can stop it.
std::string slow_without_match() {
  std::string text;
  for (int line = 0; line < 32768; ++line) text += std::string(63, 'a') + "\n";
  return text;
}

// Ctrl+C in the middle of a slow file, for Replace All and its dry run: the process ends at
// once, the file is skipped whole and the report ends as a cancel does.
TEST(HostileInput, CtrlCStopsTheFileInProgress) {
  const std::string totals = "\nCommand interrupted!\nNumber of files searched: 2\nNumber of files modified: 0\n"
                             "Total changes made: 0\n";
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> arguments;
    bool dry_run;
  } rows[] = {
      {"matches", slow_matches(), {"-x", "-c", "-s", "\\n|[^x]*y", "-r", "R"}, false},
      {"no match", slow_without_match(), {"-x", "-c", "-s", "(?:[^x]*z|[^x]*y)", "-r", "R"}, false},
      {"dry run, matches", slow_matches(), {"--dry-run", "-x", "-c", "-s", "\\n|[^x]*y", "-r", "R"}, true},
      {"dry run, no match", slow_without_match(), {"--dry-run", "-x", "-c", "-s", "(?:[^x]*z|[^x]*y)", "-r", "R"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    fs::create_directories(dir / "t");
    write_file(dir / "t/a.txt", row.text);
    write_file(dir / "t/b.txt", "y\n");
    const std::string report = (dir / "report.out").string();

    std::vector<std::string> arguments{std::string(CORVASTA_TEST_BINARY_DIR) + "/src/cli/corvasta-cli",
                                       "--color=never"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    arguments.push_back((dir / "t").string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("XDG_CONFIG_HOME", (dir / "config-home").c_str(), 1);
      setenv("XDG_STATE_HOME", (dir / "state-home").c_str(), 1);
      const int out = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Gathering two files takes a few milliseconds: after half a second the search is
    // deep inside a.txt, and Replace All has its (unnamed) temporary file open.
    ASSERT_TRUE(wait_for([&] { return processor_time(child) >= std::chrono::milliseconds(500); },
                         std::chrono::seconds(30)));
    if (!row.dry_run) {
      EXPECT_TRUE(writing_into(child, dir / "t"));
    }
    const auto interrupted = std::chrono::steady_clock::now();
    kill(child, SIGINT);
    int status = 0;
    const bool ended = wait_for([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(20));
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - interrupted);
    RecordProperty(std::string("ms_to_stop_") + row.name, static_cast<int>(took.count()));
    EXPECT_LT(took, std::chrono::seconds(2));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // nothing changed
    EXPECT_TRUE(read_file(dir / "t/a.txt") == row.text);
    EXPECT_EQ(read_file(dir / "t/b.txt"), "y\n");
    EXPECT_FALSE(has_temporary_file(dir));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "t"), fs::directory_iterator()), 2);  // no backup
    const std::string out = read_file(report);
    const std::string ending = (dir / "t/a.txt").string() + ": interrupted, left unchanged\n" + totals +
                               (row.dry_run ? "" : "=== END REPLACE COMMAND ===\n");
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
  }
}

}  // namespace
}  // namespace corvasta
