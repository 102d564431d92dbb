// corvasta-cli's diffs. --dry-run writes nothing, and its diff, applied with patch -p0,
// gives what a real run gives. --show N tells the same of a run already made, from its
// backups and the files as they are now, and writes nothing either.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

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

const char* const sample_runs[] = {
    "-R -x -s 'colou?r|JOIN\\n' -r hue",               // a line break taken away
    "-R -x -s '^(\\w+) (\\w+)$' -r '$2\\n$1'",           // line breaks put in
    "-R -s e -r ''",                                    // many small deletions
    "-R -x -s 'colour.*\\n.*' --dot-newline -r 'X'",  // matches across lines
};

TEST(DryRun, WritesNothingAndItsDiffGivesWhatARealRunGives) {
  for (const char* arguments : sample_runs) {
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

// corvasta-cli run from the test's folder, so that the diffs name the files from there.
CliRun cli_from(const TempDir& dir, const std::string& arguments) {
  return run_cli("--color=never " + arguments, dir, "", dir.path().string());
}

// After a run, --show's diff applied with patch -p0 to the files as they were before it
// gives the files the run made; --show changes nothing: no file, backup or journal.
TEST(ShowRun, ItsDiffTakesTheFilesFromBeforeTheRunToAfterIt) {
  for (const char* arguments : sample_runs) {
    SCOPED_TRACE(arguments);
    TempDir dir;
    make_tree(dir / "tree");
    make_tree(dir / "before/tree");
    const auto cli = [&](const std::string& arguments) { return cli_from(dir, arguments); };
    ASSERT_EQ(cli(std::string(arguments) + " tree").status, 0);
    const auto tree = snapshot(dir / "tree"), journal = snapshot(dir / "state-home");

    const CliRun show = cli("--show");
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.err, "");
    EXPECT_EQ(snapshot(dir / "tree"), tree);
    EXPECT_EQ(snapshot(dir / "state-home"), journal);

    write_file(dir / "show.diff", show.out);
    const std::string patch = "cd " + quote((dir / "before").string()) +
                              " && patch -p0 -s --no-backup-if-mismatch < " + quote((dir / "show.diff").string());
    ASSERT_EQ(std::system(patch.c_str()), 0) << show.out;
    EXPECT_EQ(contents(dir / "before/tree"), contents(dir / "tree"));
  }
}

std::string utf16le(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

// Both versions are decoded with the run's encoding; the diff is their text in UTF-8.
TEST(ShowRun, DecodesBothVersionsWithTheRunsEncoding) {
  struct Row {
    const char* encoding;
    std::string bytes;
    std::string diff;
  } rows[] = {
      // The mark is no text, whether the encoding names the byte order or takes it from the
      // mark; a file's own encoding (auto) reads both versions alike too.
      {"UTF-16LE", "\xff\xfe" + utf16le(u"caf\u00e9 colour\nline two\n"),
       "@@ -1,2 +1,2 @@\n-caf\xc3\xa9 colour\n+caf\xc3\xa9 hue\n line two\n"},
      {"auto", "\xff\xfe" + utf16le(u"caf\u00e9 colour\nline two\n"),
       "@@ -1,2 +1,2 @@\n-caf\xc3\xa9 colour\n+caf\xc3\xa9 hue\n line two\n"},
      {"auto --fallback-encoding iso-8859-15", "\xa4 colour\n", "@@ -1 +1 @@\n-\xe2\x82\xac colour\n+\xe2\x82\xac hue\n"},
      {"UTF-16", "\xff\xfe" + utf16le(u"caf\u00e9 colour\nline two\n"),
       "@@ -1,2 +1,2 @@\n-caf\xc3\xa9 colour\n+caf\xc3\xa9 hue\n line two\n"},
      {"windows-1252", "caf\xe9 colour\n", "@@ -1 +1 @@\n-caf\xc3\xa9 colour\n+caf\xc3\xa9 hue\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.encoding);
    TempDir dir;
    fs::create_directories(dir / "d");
    write_file(dir / "d/text.txt", row.bytes);
    const auto cli = [&](const std::string& arguments) { return cli_from(dir, arguments); };
    ASSERT_EQ(cli(std::string("-E ") + row.encoding + " -s colour -r hue d").status, 0);
    const CliRun show = cli("--show");
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out, "--- d/text.txt\n+++ d/text.txt\n" + row.diff);
  }
}

// Two files changed by one run, and the first of them after the run by hand: the file
// edited gets a note and a diff holding the run's change and the edit together; one whose
// backup is gone or is no longer the run's gets a note instead; --history counts only the
// backups still as the run made them.
TEST(ShowRun, NotesWhatBecameOfEachFileSinceTheRun) {
  const std::string c_diff = "--- d/c.txt\n+++ d/c.txt\n@@ -1 +1 @@\n-a colour\n+a hue\n";
  struct Row {
    const char* name;
    void (*apply)(const fs::path& d);
    std::string shown;
    const char* kept;
  } rows[] = {
      {"file edited", [](const fs::path& d) { write_file(d / "a.txt", "hue one\nhue two\nmine\n"); },
       "d/a.txt: changed since the Replace All: the diff holds the later edits too\n"
       "--- d/a.txt\n+++ d/a.txt\n@@ -1,2 +1,3 @@\n-colour one\n-color two\n+hue one\n+hue two\n+mine\n",
       "2 backups kept"},
      {"file edited back", [](const fs::path& d) { write_file(d / "a.txt", "colour one\ncolor two\n"); },
       "d/a.txt: changed since the Replace All, back to its text from before the run\n", "2 backups kept"},
      {"backup deleted", [](const fs::path& d) { fs::remove(d / "a.txt-00"); },
       "d/a.txt: not shown: its backup d/a.txt-00 was deleted since the Replace All\n", "1 backups kept"},
      {"backup edited", [](const fs::path& d) { write_file(d / "a.txt-00", "someone else's text\n"); },
       "d/a.txt: not shown: its backup d/a.txt-00 was changed since the Replace All: it is no longer the backup "
       "the run made\n",
       "1 backups kept"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path d = dir / "d";
    fs::create_directories(d);
    write_file(d / "a.txt", "colour one\ncolor two\n");
    write_file(d / "c.txt", "a colour\n");
    const auto cli = [&](const std::string& arguments) { return cli_from(dir, arguments); };
    ASSERT_EQ(cli("-x -s 'colou?r' -r hue d").status, 0);
    row.apply(d);

    const CliRun show = cli("--show");
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out, row.shown + c_diff);
    EXPECT_EQ(show.err, "");
    const CliRun history = cli("--history");
    EXPECT_NE(history.out.find("2 files changed  not undone  " + std::string(row.kept) + "\n"), std::string::npos)
        << history.out;
  }
}

// A file that cannot be read as the run read it is an error on standard error and exit
// status 2; the run's other files are shown all the same.
TEST(ShowRun, FileThatCannotBeReadIsAnErrorAndTheOthersStillShow) {
  struct Row {
    const char* name;
    void (*apply)(const fs::path& file);
    const char* why;
  } rows[] = {
      {"not UTF-8 any more", [](const fs::path& file) { write_file(file, "hue \xff\n"); }, "Character conversion: "},
      {"deleted", [](const fs::path& file) { fs::remove(file); }, "No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path d = dir / "d";
    fs::create_directories(d);
    write_file(d / "a.txt", "colour one\n");
    write_file(d / "c.txt", "a colour\n");
    const auto cli = [&](const std::string& arguments) { return cli_from(dir, arguments); };
    ASSERT_EQ(cli("-E UTF-8 -s colour -r hue d").status, 0);
    row.apply(d / "a.txt");

    const CliRun show = cli("--show");
    EXPECT_EQ(show.status, 2);
    EXPECT_EQ(show.out, "--- d/c.txt\n+++ d/c.txt\n@@ -1 +1 @@\n-a colour\n+a hue\n");
    const std::string line = "corvasta-cli: " + (d / "a.txt").string() + ": ";
    EXPECT_EQ(show.err.rfind(line, 0), 0u) << show.err;
    EXPECT_NE(show.err.find(row.why, line.size()), std::string::npos) << show.err;
    EXPECT_EQ(std::count(show.err.begin(), show.err.end(), '\n'), 1) << show.err;
  }
}

// Two runs over different files: run 2 is the older; --show takes its number either way.
struct TwoRuns {
  TempDir dir;
  TwoRuns() {
    fs::create_directories(dir / "d");
    write_file(dir / "d/old.txt", "first colour\n");
    write_file(dir / "d/new.txt", "second colour\n");
    EXPECT_EQ(cli("-i old.txt -s colour -r hue d").status, 0);
    EXPECT_EQ(cli("-i new.txt -s colour -r tint d").status, 0);
  }
  CliRun cli(const std::string& arguments) const { return cli_from(dir, arguments); }
  static constexpr const char* older_diff = "--- d/old.txt\n+++ d/old.txt\n@@ -1 +1 @@\n-first colour\n+first hue\n";
  static constexpr const char* newer_diff = "--- d/new.txt\n+++ d/new.txt\n@@ -1 +1 @@\n-second colour\n+second tint\n";
};

TEST(ShowRun, TakesTheRunByItsNumberInTheHistory) {
  const TwoRuns runs;
  for (const char* arguments : {"--show", "--show 1", "--show=1"}) {
    SCOPED_TRACE(arguments);
    const CliRun show = runs.cli(arguments);
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out, TwoRuns::newer_diff);
  }
  for (const char* arguments : {"--show 2", "--show=2", "2 --show"}) {
    SCOPED_TRACE(arguments);
    const CliRun show = runs.cli(arguments);
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out, TwoRuns::older_diff);
  }
  // Coloured as the dry run colours its diff.
  EXPECT_EQ(runs.cli("--color=always --show 2").out,
            "\x1b[1m--- d/old.txt\x1b[0m\n\x1b[1m+++ d/old.txt\x1b[0m\n\x1b[36m@@ -1 +1 @@\x1b[0m\n"
            "\x1b[31m-first colour\x1b[0m\n\x1b[32m+first hue\x1b[0m\n");
}

TEST(ShowRun, BadNumberIsAUsageError) {
  const TwoRuns runs;
  struct Row {
    const char* arguments;
    const char* first_line;
  } rows[] = {
      {"--show 0", "--show: \"0\" is not a run's number; --history numbers the runs from 1, the newest"},
      {"--show=two", "--show: \"two\" is not a run's number; --history numbers the runs from 1, the newest"},
      {"--show=", "--show: \"\" is not a run's number; --history numbers the runs from 1, the newest"},
      {"--show 99999999999999999999999", "--show: \"99999999999999999999999\" is not a run's number; --history "
                                         "numbers the runs from 1, the newest"},
      {"--show 3", "there is no run 3: the history holds 2 runs (--history lists them)"},
      {"--show 1 2", "the undo journal's commands take no FOLDER"},
      {"--show --undo", "--dry-run, --undo, --redo, --history, --show and --delete-undo-files exclude each other"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const CliRun show = runs.cli(row.arguments);
    EXPECT_EQ(show.status, 2);
    EXPECT_EQ(show.out, "");
    EXPECT_EQ(show.err.substr(0, show.err.find('\n')), "corvasta-cli: " + std::string(row.first_line));
  }
  EXPECT_EQ(read_file(runs.dir / "d/old.txt"), "first hue\n");
  EXPECT_EQ(read_file(runs.dir / "d/new.txt"), "second tint\n");
}

// An undone run holds no backups: --show says so, and how many --redo it takes to make it
// again, the runs undone after it being redone first.
TEST(ShowRun, UndoneRunSaysHowToMakeItAgain) {
  const TwoRuns runs;
  ASSERT_EQ(runs.cli("--undo").status, 0);
  ASSERT_EQ(runs.cli("--undo").status, 0);
  const CliRun newer = runs.cli("--show 1");
  EXPECT_EQ(newer.status, 0) << newer.err;
  EXPECT_EQ(newer.out,
            "run 1 was undone: its files are as they were before it; --redo makes it again after the 1 undone run "
            "before it\n");
  const CliRun older = runs.cli("--show 2");
  EXPECT_EQ(older.status, 0) << older.err;
  EXPECT_EQ(older.out, "run 2 was undone: its files are as they were before it; --redo makes it again\n");

  ASSERT_EQ(runs.cli("--redo").status, 0);
  EXPECT_EQ(runs.cli("--show 1").out,
            "run 1 was undone: its files are as they were before it; --redo makes it again\n");
  EXPECT_EQ(runs.cli("--show 2").out, TwoRuns::older_diff);
}

}  // namespace
}  // namespace corvasta
