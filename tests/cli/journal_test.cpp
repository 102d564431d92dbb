// Undo, redo, history and deletion of backups across corvasta-cli processes, through the
// undo journal in each test's own state folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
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

fs::path journal_folder(const TempDir& dir) { return dir / "state-home/Orlend/Corvasta"; }
fs::path journal_index(const TempDir& dir) { return journal_folder(dir) / "undo-history.xml"; }
// The journal of the first format, every run whole in one file.
fs::path old_journal(const TempDir& dir) { return journal_folder(dir) / "undo-journal.xml"; }

// The report with every time text replaced by "T".
std::string timeless(const std::string& report) {
  static const std::regex time(R"(\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2})");
  return std::regex_replace(report, time, "T");
}

// The settings block of the first report in the text.
std::string settings_block(const std::string& report) {
  const auto open = report.find("{\n");
  const auto close = report.find("}\n");
  return open == std::string::npos || close == std::string::npos ? "" : timeless(report.substr(open, close + 2 - open));
}

// Puts a new file of bytes in place of file (renamed over it), with file's modification time.
void rename_over_with_same_time(const fs::path& file, const std::string& bytes) {
  const fs::path copy = file.parent_path() / "copy";
  write_file(copy, bytes);
  fs::last_write_time(copy, fs::last_write_time(file));
  fs::rename(copy, file);
}

// The same bytes, upper case: the same size.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Other bytes of the same size in file, written in the second of its modification time: the
// time's fraction of a second moves by a nanosecond.
void edit_in_the_same_second(const fs::path& file) {
  const auto time = fs::last_write_time(file);
  const auto second = std::chrono::floor<std::chrono::seconds>(time);
  write_file(file, upper(read_file(file)));
  fs::last_write_time(file, second + (time - second + std::chrono::nanoseconds(1)) % std::chrono::seconds(1));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

struct Tree {
  TempDir dir;
  std::string top = (dir / "top").string();
  Tree() {
    fs::create_directories(dir / "top/sub");
    write_file(dir / "top/a.txt", "colour one\ncolor two\n");
    write_file(dir / "top/b.txt", "no match here\n");
    write_file(dir / "top/sub/c.txt", "COLOR");
  }
  CliRun cli(const std::string& arguments) const { return run_cli("--color=never " + arguments, dir); }
  CliRun replace(const std::string& search, const std::string& replacement) const {
    return cli("-R -x -s " + quote(search) + " -r " + quote(replacement) + " " + quote(top));
  }
};

TEST(UndoJournal, RunUndoRedoGiveExactBytesAndReports) {
  Tree t;
  const CliRun run = t.replace("colou?r", "hue");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(t.dir / "top/a.txt"), "hue one\nhue two\n");
  EXPECT_EQ(read_file(t.dir / "top/sub/c.txt"), "hue");
  EXPECT_TRUE(fs::exists(journal_index(t.dir)));

  const CliRun undo = t.cli("--undo");
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(timeless(undo.out), "=== BEGIN UNDO COMMAND ===\n" + settings_block(run.out) + t.top +
                                    "/a.txt: restored\n" + t.top +
                                    "/sub/c.txt: restored\n"
                                    "Total files restored: 2\n"
                                    "=== END UNDO COMMAND ===\n");
  EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour one\ncolor two\n");
  EXPECT_EQ(read_file(t.dir / "top/sub/c.txt"), "COLOR");
  EXPECT_FALSE(fs::exists(t.dir / "top/a.txt-00"));
  EXPECT_FALSE(fs::exists(t.dir / "top/.hidden"));

  const CliRun redo = t.cli("--redo");
  EXPECT_EQ(redo.status, 0) << redo.err;
  EXPECT_EQ(timeless(redo.out), timeless(run.out));  // the same report: same files, same settings
  EXPECT_EQ(read_file(t.dir / "top/a.txt"), "hue one\nhue two\n");
  EXPECT_EQ(read_file(t.dir / "top/a.txt-00"), "colour one\ncolor two\n");  // a new backup, the freed name

  EXPECT_EQ(t.cli("--undo").status, 0);
  EXPECT_EQ(read_file(t.dir / "top/sub/c.txt"), "COLOR");
  const CliRun nothing = t.cli("--undo");
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "corvasta-cli: there is nothing to undo\n");

  // A new run empties the redo side.
  ASSERT_EQ(t.replace("one", "1").status, 0);
  const CliRun no_redo = t.cli("--redo");
  EXPECT_EQ(no_redo.status, 1);
  EXPECT_EQ(no_redo.err, "corvasta-cli: there is nothing to redo\n");
  EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour 1\ncolor two\n");
}

// A run in one folder, given a relative folder, is undone from another.
TEST(UndoJournal, RelativeFoldersWorkFromAnywhere) {
  Tree t;
  const CliRun run = run_cli("-x -s 'colou?r' -r hue ./top", t.dir, "", t.dir.path().string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\n./top/a.txt: 2 replacements made\n"), std::string::npos);
  const CliRun undo = run_cli("--color=never --undo", t.dir, "", (t.dir / "top/sub").string());
  EXPECT_EQ(undo.status, 0) << undo.out;
  EXPECT_NE(undo.out.find("\n" + t.top + "/a.txt: restored\n"), std::string::npos);
  EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour one\ncolor two\n");
}

// Each way a file can change after the run: its size, its modification time, its bytes in
// the same second, or a new file of other bytes renamed over it with the same size and time.
TEST(UndoJournal, FileChangedSinceTheRunIsRestoredOnlyWithForce) {
  struct Edit {
    const char* name;
    void (*apply)(const fs::path& file);
  } edits[] = {
      {"size", [](const fs::path& file) { write_file(file, "hue one\nhue two\nmine\n"); }},
      {"time",
       [](const fs::path& file) {
         write_file(file, "HUE ONE\nHUE TWO\n");
         fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
       }},
      {"bytes in the same second", edit_in_the_same_second},
      {"inode, other bytes of the same size and time",
       [](const fs::path& file) { rename_over_with_same_time(file, upper(read_file(file))); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    Tree t;
    ASSERT_EQ(t.replace("colou?r", "hue").status, 0);
    const std::string edited_bytes = (edit.apply(t.dir / "top/a.txt"), read_file(t.dir / "top/a.txt"));

    const CliRun refused = t.cli("--undo");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.out.find(t.top + "/a.txt: changed since the Replace All, not restored; the backup stays: \"" +
                               t.top + "/a.txt-00\"\n"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find(t.top + "/sub/c.txt: restored\nTotal files restored: 1\n"), std::string::npos);
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), edited_bytes);
    EXPECT_EQ(read_file(t.dir / "top/a.txt-00"), "colour one\ncolor two\n");
    EXPECT_EQ(read_file(t.dir / "top/sub/c.txt"), "COLOR");

    // The run stays undoable until its last file is back.
    EXPECT_NE(t.cli("--history").out.find("not undone  1 backups kept"), std::string::npos);
    const CliRun forced = t.cli("--undo --force");
    EXPECT_EQ(forced.status, 0) << forced.out;
    EXPECT_NE(forced.out.find(t.top + "/a.txt: restored\nTotal files restored: 1\n"), std::string::npos);
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour one\ncolor two\n");
    EXPECT_FALSE(fs::exists(t.dir / "top/a.txt-00"));
    EXPECT_EQ(t.cli("--undo").status, 1);
  }
}

// A file, or a backup, that holds the bytes the run left there is the run's, whatever its
// inode: another file of those bytes renamed over it with the same time is restored (or
// put back) without --force.
TEST(UndoJournal, FilesHoldingWhatTheRunLeftAreRestoredWhateverTheirInode) {
  for (const char* name : {"a.txt", "a.txt-00"}) {
    SCOPED_TRACE(name);
    Tree t;
    ASSERT_EQ(t.replace("colou?r", "hue").status, 0);
    const fs::path file = t.dir / "top" / name;
    const auto inode = [](const fs::path& path) {
      struct stat info {};
      ::stat(path.c_str(), &info);
      return info.st_ino;
    };
    const auto before = inode(file);
    rename_over_with_same_time(file, read_file(file));
    ASSERT_NE(inode(file), before);
    const CliRun undo = t.cli("--undo");
    EXPECT_EQ(undo.status, 0) << undo.out;
    EXPECT_NE(undo.out.find("Total files restored: 2\n"), std::string::npos) << undo.out;
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour one\ncolor two\n");
    EXPECT_FALSE(fs::exists(t.dir / "top/a.txt-00"));
  }
}

TEST(UndoJournal, EleventhRunEvictsTheOldest) {
  TempDir dir;
  write_file(dir / "v.txt", "v0");
  const auto cli = [&](const std::string& arguments) { return run_cli("--color=never " + arguments, dir); };
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    const CliRun run = cli("-s v" + std::to_string(i) + " -r v" + std::to_string(i + 1) + " -i v.txt " +
                           quote(dir.path().string()));
    ASSERT_EQ(run.status, 0) << run.err;
    const bool warned = run.out.find("=== END REPLACE COMMAND ===\nWARNING: Deleted oldest backups for undo!\n") !=
                        std::string::npos;
    EXPECT_EQ(warned, i == 10);
  }
  // Ten backups remain, and none holds the oldest version.
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("v.txt-", 0) != 0) continue;
    ++backups;
    EXPECT_NE(read_file(entry.path()), "v0") << entry.path();
  }
  EXPECT_EQ(backups, 10);
  EXPECT_EQ(lines_of(cli("--history").out).size(), 10u);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(cli("--undo").status, 0) << i;
  EXPECT_EQ(read_file(dir / "v.txt"), "v1");
  EXPECT_EQ(cli("--undo").status, 1);
}

// With ten runs in the history, a run that changes nothing (no match, or every file
// failing) evicts nothing: every backup stays, and ten Undos give back the first version.
TEST(UndoJournal, RunThatChangesNothingLeavesTheHistoryAsItWas) {
  struct Row {
    const char* name;
    std::string arguments;
    int status;
  } rows[] = {
      {"no match", "-s nomatch -i a", 1},
      {"every file fails", "-E US-ASCII -s v10 -r x -i '*.bin'", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path d = dir / "d";
    fs::create_directories(d);
    write_file(d / "a", "v0 original\n");
    write_file(d / "b.bin", "v10 \xff\n");
    const auto cli = [&](const std::string& arguments) { return run_cli("--color=never " + arguments, dir); };
    for (int i = 1; i <= 10; ++i)
      ASSERT_EQ(cli("-x -s 'v[0-9]+' -r v" + std::to_string(i) + " -i a " + quote(d.string())).status, 0) << i;
    const std::string history = cli("--history").out;

    const CliRun idle = cli(row.arguments + " " + quote(d.string()));
    EXPECT_EQ(idle.status, row.status) << idle.out << idle.err;
    EXPECT_EQ(idle.out.find("WARNING: Deleted oldest backups"), std::string::npos) << idle.out;
    EXPECT_EQ(read_file(d / "a-00"), "v0 original\n");
    EXPECT_EQ(cli("--history").out, history);
    for (int i = 10; i >= 1; --i) {
      const CliRun undo = cli("--undo");
      ASSERT_EQ(undo.status, 0) << i << undo.out << undo.err;
      EXPECT_NE(undo.out.find("Total files restored: 1\n"), std::string::npos) << i << undo.out;
    }
    EXPECT_EQ(read_file(d / "a"), "v0 original\n");
    EXPECT_EQ(read_file(d / "b.bin"), "v10 \xff\n");
    EXPECT_EQ(cli("--undo").status, 1);
  }
}

// An eleventh run killed after its eviction: the evicted run is out of the history before
// its backups go, so every run the history still lists undoes exactly.
TEST(UndoJournal, RunKilledAfterItsEvictionLeavesNoRunWithoutBackups) {
  TempDir dir;
  const fs::path d = dir / "d", many = dir / "many";
  fs::create_directories(d);
  fs::create_directories(many);
  write_file(d / "a", "v0 original\n");
  for (int i = 0; i < 3000; ++i) write_file(many / ("f" + std::to_string(i)), "v0\n");
  const auto cli = [&](const std::string& arguments) { return run_cli("--color=never " + arguments, dir); };
  for (int i = 1; i <= 10; ++i)
    ASSERT_EQ(cli("-x -s 'v[0-9]+' -r v" + std::to_string(i) + " " + quote(d.string())).status, 0) << i;

  // The report goes into a pipe nobody reads: the run stops, between two files, long after
  // its first change; then it is killed.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = test::start_cli("--color=never -s v0 -r w " + quote(many.string()), dir, report[1]);
  ::close(report[1]);
  test::wait_until_blocked_on_pipe(pid);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(report[0]);

  const CliRun history = cli("--history");
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(lines_of(history.out).size(), 10u) << history.out;
  EXPECT_EQ(history.out.find("\"v1\""), std::string::npos) << history.out;  // the first run went
  const CliRun killed = cli("--undo");
  EXPECT_EQ(killed.status, 0) << killed.err;
  for (int i = 10; i >= 2; --i) ASSERT_EQ(cli("--undo").status, 0) << i;
  EXPECT_EQ(read_file(d / "a"), "v1 original\n");
  for (int i = 0; i < 3000; i += 500) EXPECT_EQ(read_file(many / ("f" + std::to_string(i))), "v0\n") << i;
}

TEST(UndoJournal, HistoryListsTheRunsNewestFirst) {
  Tree t;
  EXPECT_EQ(t.cli("--history").status, 0);  // nothing recorded yet
  ASSERT_EQ(t.replace("colou?r", "hue").status, 0);
  ASSERT_EQ(t.replace("tw\\w+", "line\t\"2\"").status, 0);
  ASSERT_EQ(t.cli("--undo").status, 0);
  const CliRun history = t.cli("--history");
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(timeless(history.out),
            "1  T  \"tw\\\\w+\" -> \"line\\t\\\"2\\\"\"  1 files changed  undone  0 backups kept\n"
            "2  T  \"colou?r\" -> \"hue\"  2 files changed  not undone  2 backups kept\n");

  // The count is of the backups on disk: one deleted by hand no longer counts.
  fs::remove(t.dir / "top/sub/c.txt-00");
  EXPECT_EQ(timeless(t.cli("--history").out),
            "1  T  \"tw\\\\w+\" -> \"line\\t\\\"2\\\"\"  1 files changed  undone  0 backups kept\n"
            "2  T  \"colou?r\" -> \"hue\"  2 files changed  not undone  1 backups kept\n");
}

// Each run keeps which front end made it and, for each file, its count of replacements and
// the hashes of its backup's and its new bytes; a journal from before counts were kept
// (five fields on a backup line, no front end) or from before hashes were (six fields) is
// read and undone all the same, with the stamps it recorded.
TEST(UndoJournal, RunsFromBeforeCountsAndHashesWereKeptStillUndo) {
  for (const int fields : {5, 6}) {
    SCOPED_TRACE(fields);
    Tree t;
    ASSERT_EQ(t.replace("colou?r", "hue").status, 0);
    const std::string index = read_file(journal_index(t.dir));
    EXPECT_NE(index.find(" by=\"cli\""), std::string::npos) << index;
    const fs::path record = *fs::directory_iterator(journal_folder(t.dir) / "undo-runs");
    const std::string lines = read_file(record);
    // a.txt: two replacements, then the two hashes.
    EXPECT_TRUE(std::regex_search(lines, std::regex("\nB 0\t[^\n]*\t2\t\\d+ \\d+\n"))) << lines;
    if (fields == 5) write_file(journal_index(t.dir), std::regex_replace(index, std::regex(" by=\"cli\""), ""));
    const std::regex kept_fields("(\nB (?:[^\t\n]*\t){" + std::to_string(fields - 1) + "}[^\t\n]*)[^\n]*\n");
    write_file(record, std::regex_replace(lines, kept_fields, "$1\n"));
    for (const std::string& line : lines_of(read_file(record))) {
      if (line.rfind("B ", 0) != 0) continue;
      ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), fields - 1) << line;
    }
    const CliRun undo = t.cli("--undo");
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour one\ncolor two\n");
    EXPECT_EQ(read_file(t.dir / "top/sub/c.txt"), "COLOR");
  }
}

// A run in each file's own encoding records the encoding of each file it changed, and its
// fallback; Redo after a restart reads each file in it again, and Undo gives the bytes back.
TEST(UndoJournal, EachFilesEncodingIsRecorded) {
  TempDir dir;
  fs::create_directories(dir / "d");
  write_file(dir / "d/u8.txt", "caf\xc3\xa9 colour\n");
  write_file(dir / "d/u16.txt", std::string("\xff\xfe" "c\0o\0l\0o\0u\0r\0", 14));
  write_file(dir / "d/latin9.txt", "5 \xa4 colour\n");
  const CliRun run =
      run_cli("--color=never -E auto --fallback-encoding iso-8859-15 -s colour -r hue " + quote((dir / "d").string()), dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string lines = read_file(*fs::directory_iterator(journal_folder(dir) / "undo-runs"));
  for (const char* file_and_encoding : {"u8.txt\t[^\n]*\tUTF-8\n", "u16.txt\t[^\n]*\tUTF-16LE\n",
                                        "latin9.txt\t[^\n]*\tiso-8859-15\n"})
    EXPECT_TRUE(std::regex_search(lines, std::regex(std::string("\nB \\d\t[^\t]*") + file_and_encoding)))
        << file_and_encoding << "\n" << lines;
  EXPECT_NE(read_file(journal_index(dir)).find("iso-8859-15"), std::string::npos);
  ASSERT_EQ(run_cli("--undo", dir).status, 0);
  EXPECT_EQ(read_file(dir / "d/latin9.txt"), "5 \xa4 colour\n");
  const CliRun redo = run_cli("--color=never --redo", dir);
  ASSERT_EQ(redo.status, 0) << redo.err;
  EXPECT_NE(redo.out.find("d/latin9.txt (iso-8859-15): 1 replacements made\n"), std::string::npos) << redo.out;
  EXPECT_EQ(read_file(dir / "d/latin9.txt"), "5 \xa4 hue\n");
  EXPECT_EQ(read_file(dir / "d/u16.txt"), std::string("\xff\xfe" "h\0u\0e\0", 8));
  const CliRun show = run_cli("--color=never --show", dir);
  EXPECT_NE(show.out.find("-5 \xe2\x82\xac colour\n+5 \xe2\x82\xac hue\n"), std::string::npos) << show.out;
  ASSERT_EQ(run_cli("--undo", dir).status, 0);
  EXPECT_EQ(read_file(dir / "d/u8.txt"), "caf\xc3\xa9 colour\n");
  EXPECT_EQ(read_file(dir / "d/u16.txt"), std::string("\xff\xfe" "c\0o\0l\0o\0u\0r\0", 14));
}

TEST(UndoJournal, RunsStartedTogetherAreBothRecorded) {
  TempDir dir;
  for (const char* folder : {"one", "two"}) {
    fs::create_directories(dir / folder);
    for (int i = 0; i < 40; ++i) write_file(dir / folder / ("f" + std::to_string(i) + ".txt"), "same text");
  }
  const std::string both = "(" +
                           test::run_cli_command("-s same -r other " + quote((dir / "one").string()), dir) +
                           " >/dev/null & " +
                           test::run_cli_command("-s text -r words " + quote((dir / "two").string()), dir) +
                           " >/dev/null & wait)";
  ASSERT_EQ(std::system(both.c_str()), 0);
  EXPECT_EQ(read_file(dir / "one/f7.txt"), "other text");
  EXPECT_EQ(read_file(dir / "two/f7.txt"), "same words");
  EXPECT_EQ(lines_of(run_cli("--history", dir).out).size(), 2u);
  EXPECT_EQ(run_cli("--undo", dir).status, 0);
  EXPECT_EQ(run_cli("--undo", dir).status, 0);
  EXPECT_EQ(read_file(dir / "one/f7.txt"), "same text");
  EXPECT_EQ(read_file(dir / "two/f7.txt"), "same text");
}

// A damaged index, or a damaged journal of the first format waiting to be converted: no
// command uses it, and nothing writes over it.
TEST(UndoJournal, DamagedJournalIsReportedAndKept) {
  struct Damage {
    fs::path (*file)(const TempDir&);
    std::string content;
  } damages[] = {
      {old_journal, "<UndoJournal format=\"1\"><Undo><Run"},
      {old_journal, "<?xml version=\"1.0\"?><Settings/>"},
      {old_journal, "<UndoJournal application=\"Corvasta\" format=\"7\"><Undo/><Redo/></UndoJournal>"},
      {old_journal,
       "<UndoJournal format=\"1\"><Undo><Run time=\"1\" changed=\"1\"><Replacement/></Run></Undo><Redo/></UndoJournal>"},
      {old_journal, "<UndoJournal format=\"1\"><Undo/><Redo/></UndoJournal>\xff"},
      {journal_index, "<UndoJournal format=\"2\" next=\"3\"><Undo><Run"},
      {journal_index, "<UndoJournal format=\"1\"><Undo/><Redo/></UndoJournal>"},
      {journal_index, "<UndoJournal format=\"2\" next=\"3\"><Undo><Run id=\"1\"/></Undo><Redo/></UndoJournal>"},
      {journal_index, "<UndoJournal format=\"2\"><Undo/><Redo/></UndoJournal>"},
      {journal_index, "<UndoJournal format=\"2\" next=\"1\"><Undo/><Redo/></UndoJournal>trailing text"},
      {journal_index, "<UndoJournal format=\"2\" next=\"1\"><Undo/><Redo/></UndoJournal><Undo/>"},
      {journal_index, std::string("<UndoJournal format=\"2\" next=\"1\"><Undo/><Redo/></UndoJournal>\0junk", 66)},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.content);
    Tree t;
    const fs::path file = damage.file(t.dir);
    fs::create_directories(file.parent_path());
    write_file(file, damage.content);
    for (const char* command : {"--undo", "--redo", "--history", "--delete-undo-files"}) {
      const CliRun refused = t.cli(command);
      EXPECT_EQ(refused.status, 2) << command;
      EXPECT_EQ(refused.err.rfind("corvasta-cli: The undo journal " + file.string() + " is damaged: ", 0), 0u)
          << refused.err;
    }
    // A Replace All stops before it changes anything, until asked for a new history; the
    // damaged file is then kept aside, byte for byte, and the new history records the run.
    const CliRun refused = t.replace("colou?r", "hue");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("corvasta-cli: nothing was replaced; --new-history sets the damaged journal aside"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour one\ncolor two\n");
    EXPECT_EQ(read_file(file), damage.content);
    const CliRun run = t.cli("--new-history -R -x -s 'colou?r' -r hue " + quote(t.top));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), "hue one\nhue two\n");
    EXPECT_TRUE(!fs::exists(file) || read_file(file) != damage.content);  // the new history's index
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(journal_folder(t.dir)))
      if (entry.path().filename().string().rfind(file.filename().string() + ".damaged-", 0) == 0)
        aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(run.err.find("corvasta-cli: the damaged undo journal is kept as " + aside[0].string() + "; a new undo history begins\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(aside[0]), damage.content);
    EXPECT_EQ(t.cli("--undo").status, 0);
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour one\ncolor two\n");
  }
}

TEST(UndoJournal, UnreadableJournalIsReported) {
  Tree t;
  fs::create_directories(journal_index(t.dir));  // a folder where the file should be
  const CliRun undo = t.cli("--undo");
  EXPECT_EQ(undo.status, 2);
  EXPECT_EQ(undo.err.rfind("corvasta-cli: Cannot read the undo journal ", 0), 0u) << undo.err;
  const CliRun refused = t.replace("colou?r", "hue");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("corvasta-cli: nothing was replaced\n"), std::string::npos) << refused.err;
  EXPECT_EQ(read_file(t.dir / "top/a.txt"), "colour one\ncolor two\n");
  EXPECT_TRUE(fs::is_directory(journal_index(t.dir)));
}

// Texts the XML layer would not carry as they are: line breaks and markup characters, a
// replacement of blanks only, and a file name that is not UTF-8.
TEST(UndoJournal, OddTextsAndNamesSurviveTheJournal) {
  TempDir dir;
  const std::string original = "a<b & \"c\"\nd\n";
  write_file(dir / "caf\xe9.txt", original);
  const std::string folder = quote(dir.path().string());
  const CliRun run = run_cli("--color=never -s " + quote("<b & \"c\"\nd") + " -r '  ' " + folder, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "caf\xe9.txt"), "a  \n");
  EXPECT_NE(run.out.find("\tSearch Pattern:  <b & \"c\"\nd\n"), std::string::npos);

  const CliRun undo = run_cli("--color=never --undo", dir);
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(read_file(dir / "caf\xe9.txt"), original);
  EXPECT_EQ(settings_block(undo.out), settings_block(run.out));
  EXPECT_NE(undo.out.find(dir.path().string() + "/caf\xe9.txt: restored\n"), std::string::npos);

  const CliRun redo = run_cli("--color=never --redo", dir);
  EXPECT_EQ(redo.status, 0) << redo.err;
  EXPECT_EQ(timeless(redo.out), timeless(run.out));
  EXPECT_EQ(read_file(dir / "caf\xe9.txt"), "a  \n");
}

TEST(UndoJournal, DeleteUndoFilesReportsEveryBackup) {
  Tree t;
  ASSERT_EQ(t.replace("colou?r", "hue").status, 0);
  ASSERT_EQ(t.replace("one", "1").status, 0);
  const CliRun deleted = t.cli("--delete-undo-files");
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(timeless(deleted.out), "=== BEGIN DELETE UNDO FILES COMMAND ===\n"
                                   "Time:  T\n" +
                                       t.top + "/a.txt-01: Deleted\n" + t.top + "/a.txt-00: Deleted\n" + t.top +
                                       "/sub/c.txt-00: Deleted\n"
                                       "Total files deleted: 3\n"
                                       "=== END DELETE UNDO FILES COMMAND ===\n");
  EXPECT_FALSE(fs::exists(t.dir / "top/a.txt-00"));
  EXPECT_FALSE(fs::exists(t.dir / "top/.hidden"));
  EXPECT_EQ(read_file(t.dir / "top/a.txt"), "hue 1\nhue two\n");
  EXPECT_EQ(t.cli("--undo").status, 1);
  EXPECT_EQ(t.cli("--history").out, "");
}

// A folder made again makes the same backup names: the oldest run's eviction must not
// delete the backup that a later run made under the name its own backup had.
TEST(UndoJournal, EvictionLeavesAnotherRunsBackupAtTheSameName) {
  TempDir dir;
  const fs::path d = dir / "D";
  fs::create_directories(d);
  const auto run = [&](const fs::path& folder) {
    return run_cli("--color=never -c -s fooBar42 -r baz " + quote(folder.string()), dir);
  };
  write_file(d / "f.txt", "original 1 fooBar42");
  ASSERT_EQ(run(d).status, 0);
  fs::remove_all(d);
  fs::create_directories(d);
  write_file(d / "f.txt", "original 2 fooBar42");
  ASSERT_EQ(run(d).status, 0);
  ASSERT_EQ(read_file(d / "f.txt-00"), "original 2 fooBar42");
  CliRun last;
  for (int i = 3; i <= 11; ++i) {
    const fs::path other = dir / ("E" + std::to_string(i));
    fs::create_directories(other);
    write_file(other / "g.txt", "fooBar42 " + std::to_string(i));
    last = run(other);
    ASSERT_EQ(last.status, 0) << i << last.out << last.err;
  }
  EXPECT_NE(last.out.find((d / "f.txt-00").string() + ": left as it is: no longer the backup that its Replace All made\n"),
            std::string::npos)
      << last.out;
  EXPECT_NE(last.out.find("WARNING: Deleted oldest backups for undo!\n"), std::string::npos);
  EXPECT_EQ(read_file(d / "f.txt-00"), "original 2 fooBar42");
  for (int i = 11; i >= 3; --i) ASSERT_EQ(run_cli("--undo", dir).status, 0) << i;
  const CliRun undo2 = run_cli("--color=never --undo", dir);
  EXPECT_EQ(undo2.status, 0) << undo2.out;
  EXPECT_EQ(read_file(d / "f.txt"), "original 2 fooBar42");
  EXPECT_FALSE(fs::exists(d / "f.txt-00"));
}

// A backup deleted, edited or replaced by hand is neither put back nor deleted; the rest
// of its run is.
TEST(UndoJournal, BackupChangedByHandIsLeftAlone) {
  struct Change {
    const char* name;
    void (*apply)(const fs::path& backup);
    bool remains;
  } changes[] = {
      {"deleted", [](const fs::path& backup) { fs::remove(backup); }, false},
      {"edited", [](const fs::path& backup) { write_file(backup, "someone else's text"); }, true},
      {"replaced by other bytes of the same size and time",
       [](const fs::path& backup) { rename_over_with_same_time(backup, upper(read_file(backup))); }, true},
      {"edited in the same second, same size", edit_in_the_same_second, true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Tree t;
    ASSERT_EQ(t.replace("colou?r", "hue").status, 0);
    const fs::path backup = t.dir / "top/a.txt-00";
    change.apply(backup);
    const std::string left = change.remains ? read_file(backup) : "";

    const CliRun undo = t.cli("--undo");
    EXPECT_EQ(undo.status, 2);
    const std::string refused = t.top + "/a.txt: not restored: its backup \"" + backup.string() + "\" was " +
                                (change.remains ? "changed since the Replace All; the file and the backup stay as they are"
                                                : "deleted since the Replace All");
    EXPECT_NE(undo.out.find(refused + "\n"), std::string::npos) << undo.out;
    EXPECT_NE(undo.err.find("corvasta-cli: " + refused + "\n"), std::string::npos) << undo.err;
    EXPECT_NE(undo.out.find("Total files restored: 1\n"), std::string::npos);
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), "hue one\nhue two\n");
    EXPECT_EQ(read_file(t.dir / "top/sub/c.txt"), "COLOR");
    EXPECT_EQ(fs::exists(backup), change.remains);
    if (change.remains) {
      EXPECT_EQ(read_file(backup), left);
      // The run keeps the backup it refused: still listed, still in the history (which no
      // longer counts it as the run's backup), and never taken to make room. --force leaves
      // it to the user, visible.
      const CliRun history = t.cli("--history");
      EXPECT_NE(history.out.find("not undone  0 backups kept"), std::string::npos) << history.out;
      EXPECT_NE(read_file(t.dir / "top/.hidden").find("a.txt-00"), std::string::npos);
      const CliRun forced = t.cli("--undo --force");
      EXPECT_EQ(forced.status, 2);
      EXPECT_NE(forced.out.find(t.top + "/a.txt: not restored: its backup \"" + backup.string() +
                                "\" was changed since the Replace All; it is left to you, no longer hidden\n"),
                std::string::npos)
          << forced.out;
      EXPECT_EQ(read_file(backup), left);
      const fs::path hidden = t.dir / "top/.hidden";
      EXPECT_TRUE(!fs::exists(hidden) || read_file(hidden).find("a.txt-00") == std::string::npos);
    }

    // Delete Undo Files after a Redo: the backup changed again is left, with its name.
    ASSERT_EQ(t.cli("--redo").status, 0);
    const fs::path new_backup = t.dir / "top/sub/c.txt-00";
    write_file(new_backup, "edited backup");
    const CliRun deleted = t.cli("--delete-undo-files");
    EXPECT_NE(deleted.out.find(new_backup.string() + ": left as it is: no longer the backup that its Replace All made\n"),
              std::string::npos)
        << deleted.out;
    EXPECT_EQ(read_file(new_backup), "edited backup");
  }
}

// Backups edited by hand after their undo was refused stay their runs' until those runs
// go; then they are the user's files, never deleted to make room: once every name of the
// file is taken, the file is left as it is, with a red line naming them.
TEST(UndoJournal, BackupsEditedByHandAreNeverDeletedToMakeRoom) {
  TempDir dir;
  fs::create_directories(dir / "d");
  write_file(dir / "d/a", "v0\n");
  // The folder given as a relative path: the backups the journal holds are named by
  // absolute ones, and still count as the history's.
  const std::string d = "d";
  const auto cli = [&](const std::string& arguments) {
    return run_cli("--color=never " + arguments, dir, "", dir.path().string());
  };
  const auto append = [](const fs::path& file, const std::string& text) { write_file(file, read_file(file) + text); };
  ASSERT_EQ(cli("-s v0 -r v1 " + d).status, 0);
  append(dir / "d/a-00", "notes1\n");
  EXPECT_EQ(cli("--undo").status, 2);
  ASSERT_EQ(cli("-s v1 -r v2 " + d).status, 0);
  append(dir / "d/a-01", "notes2\n");
  EXPECT_EQ(cli("--undo").status, 2);
  // The eleventh run evicts the first, whose edited backup is then the user's (a-00); the
  // twelfth finds every name taken, a-01 still held by the second run.
  for (int i = 3; i <= 11; ++i)
    ASSERT_EQ(cli("-x -i a -s 'v[0-9]+' -r v" + std::to_string(i) + " " + d).status, 0) << i;
  const CliRun blocked = cli("-x -i a -s 'v[0-9]+' -r v12 " + d);
  EXPECT_EQ(blocked.status, 2);
  const std::string line =
      "d/a: left as it is: its eleven backup names are all taken, and these files no run of the undo history owns: "
      "\"d/a-00\" (move or delete them to replace this file)\n";
  EXPECT_NE(blocked.out.find(line), std::string::npos) << blocked.out;
  EXPECT_NE(blocked.err.find("corvasta-cli: " + line), std::string::npos) << blocked.err;
  EXPECT_EQ(blocked.out.find("WARNING: Deleted oldest backups"), std::string::npos) << blocked.out;
  EXPECT_EQ(read_file(dir / "d/a"), "v11\n");
  EXPECT_EQ(read_file(dir / "d/a-00"), "v0\nnotes1\n");
  EXPECT_EQ(read_file(dir / "d/a-01"), "v1\nnotes2\n");
  // Every run still held undoes exactly.
  for (int i = 11; i >= 3; --i) ASSERT_EQ(cli("--undo").status, 0) << i;
  EXPECT_EQ(read_file(dir / "d/a"), "v2\n");
}

}  // namespace
}  // namespace corvasta
