// corvasta-cli against expressions and formats built to exhaust it: refused before the run
// or stopped, never a crash, and no file touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace corvasta
