// corvasta-cli --dry-run: writes nothing, and its diff, applied with patch -p0, gives what
// a real run gives.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

// Everything that a write could change, entry by entry: kind, size, times, inode, bytes.
std::map<std::string, std::string> snapshot(const fs::path& top) {
  std::map<std::string, std::string> entries;
  const auto add = [&](const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    std::string& entry = entries[path.lexically_relative(top).string()];
    entry = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_ino) +
            " " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
            std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
    if (S_ISREG(info.st_mode)) entry += " " + read_file(path);
  };
  add(top);
  for (const auto& entry : fs::recursive_directory_iterator(top)) add(entry.path());
  return entries;
}

// The user's files of a tree and their bytes: backups and the hidden list left out.
std::map<std::string, std::string> contents(const fs::path& top) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string name = entry.path().filename().string();
    const bool backup = name.size() > 3 && name[name.size() - 3] == '-' && std::isdigit(name[name.size() - 1]);
    if (entry.is_regular_file() && !backup && name != ".hidden")
      files[entry.path().lexically_relative(top).string()] = read_file(entry.path());
  }
  return files;
}

void make_tree(const fs::path& top) {
  fs::create_directories(top / "sub");
  std::string many;
  for (int i = 1; i <= 30; ++i) many += (i % 9 == 0 ? "the colour " : "plain ") + std::to_string(i) + "\n";
  write_file(top / "many.txt", many + "last colour, no line break");
  write_file(top / "crlf.txt", "colour one\r\ntwo words\r\nthree\r\n");
  write_file(top / "sub/join.txt", "a JOIN\nb\nc color\nd e\n");
  write_file(top / "sub/caf\xc3\xa9.txt", "caf\xc3\xa9 colour \xc3\xb1\nx y\n");
  write_file(top / "sub/none.txt", "nothing here\n");
  write_file(top / "empty.txt", "");
}

std::string totals(const std::string& report) {
  const auto at = report.find("Number of files searched: ");
  const auto end = report.find("=== END");
  return at == std::string::npos ? "" : report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(DryRun, WritesNothingAndItsDiffGivesWhatARealRunGives) {
  const char* runs[] = {
      "-R -x -s 'colou?r|JOIN\\n' -r hue",               // a line break taken away
      "-R -x -s '^(\\w+) (\\w+)$' -r '$2\\n$1'",           // line breaks put in
      "-R -s e -r ''",                                    // many small deletions
      "-R -x -s 'colour.*\\n.*' --dot-newline -r 'X'",  // matches across lines
  };
  for (const char* arguments : runs) {
    SCOPED_TRACE(arguments);
    TempDir dir;
    fs::create_directories(dir / "preview");
    fs::create_directories(dir / "real");
    make_tree(dir / "preview/tree");
    make_tree(dir / "real/tree");

    const auto before = snapshot(dir / "preview");
    const CliRun preview =
        run_cli(std::string("--dry-run ") + arguments + " tree", dir, "", (dir / "preview").string());
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(snapshot(dir / "preview"), before);
    EXPECT_FALSE(fs::exists(dir / "state-home"));  // no journal either

    write_file(dir / "preview.diff", preview.out);
    const std::string patch = "cd " + quote((dir / "preview").string()) +
                              " && patch -p0 -s --no-backup-if-mismatch < " + quote((dir / "preview.diff").string());
    ASSERT_EQ(std::system(patch.c_str()), 0) << preview.out;

    const CliRun real = run_cli(std::string("--color=never ") + arguments + " tree", dir, "", (dir / "real").string());
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(contents(dir / "preview/tree"), contents(dir / "real/tree"));
    EXPECT_EQ(totals(preview.out), totals(real.out));
  }
}

TEST(DryRun, NothingToChangeExitsWithOne) {
  TempDir dir;
  write_file(dir / "a.txt", "nothing\n");
  const CliRun run = run_cli("-n -s absent -r x -i a.txt " + quote(dir.path().string()), dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Number of files searched: 1\nNumber of files modified: 0\nTotal changes made: 0\n");
}

// Text in another encoding is shown in UTF-8; colours as diff --color shows them.
TEST(DryRun, DiffIsUtf8TextAndColoured) {
  TempDir dir;
  write_file(dir / "latin.txt", "caf\xe9 old\n");
  const CliRun run = run_cli("-n --color=always -E windows-1252 -s old -r 'th\xc3\xa9' -i latin.txt .", dir, "",
                             dir.path().string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("Number")),
            "\x1b[1m--- ./latin.txt\x1b[0m\n\x1b[1m+++ ./latin.txt\x1b[0m\n\x1b[36m@@ -1 +1 @@\x1b[0m\n"
            "\x1b[31m-caf\xc3\xa9 old\x1b[0m\n\x1b[32m+caf\xc3\xa9 th\xc3\xa9\x1b[0m\n");
  EXPECT_EQ(read_file(dir / "latin.txt"), "caf\xe9 old\n");
}

}  // namespace
}  // namespace corvasta
