// Replace All, Undo, Redo and Delete Undo Files on real folders, checking file contents,
// backups and the report line by line.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>

#include "config/app_settings.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/run_record.h"
#include "engine/undo/undo_store.h"
#include "files/content_hash.h"
#include "files/file_attributes.h"
#include "support/locked_folder.h"
#include "support/recording_sinks.h"
#include "support/search_specs.h"
#include "support/system_call_hook.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Each test gets a new folder, recorders for the log and progress, a context, and an UndoStore
// that runs every command, so undo and redo counts and backups_exist can be checked. The option
// flags are reset before and after each test, so a test that changes settings() does not affect
// the next one.
class ReplaceAll : public ::testing::Test {
 protected:
  void SetUp() override { settings().flags = default_option_flags; }
  void TearDown() override { settings().flags = default_option_flags; }

  // With regex false, the pattern is matched as literal text.
  SearchSpec spec(const std::wstring& pattern, const std::wstring& replacement, bool regex = false) {
    return test::utf8_spec(pattern, replacement, regex);
  }

  std::vector<std::wstring> paths(std::initializer_list<const char*> names) {
    std::vector<std::wstring> out;
    for (const char* name : names) out.push_back(dir.wide(name));
    return out;
  }

  // Hands a new ReplaceCommand to the store. In these tests a run that modifies no file returns
  // false, whether its files failed or had no match.
  bool run(std::initializer_list<const char*> names, SearchSpec s) {
    return store.Run(std::make_unique<ReplaceCommand>(paths(names), std::move(s)));
  }

  // The report without the settings block, whose time varies.
  std::vector<std::string> report() const {
    std::vector<std::string> out;
    bool in_block = false;
    for (const std::string& line : log.coloured_lines()) {
      // in_block is set before the push test and cleared after it, so both brace lines are dropped
      // along with everything between them.
      if (line == "[0] {") in_block = true;
      if (!in_block) out.push_back(line);
      if (line == "[0] }") in_block = false;
    }
    return out;
  }

  // The narrow path as log lines print it.
  std::string p(const char* name) const { return (dir / name).string(); }

  // Searches recursively, so a temporary file left in a subfolder is found too.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind("TMP", 0) == 0) out.push_back(entry.path().string());
    return out;
  }

  TempDir dir;
  test::RecordingLog log;
  test::RecordingProgress progress;
  test::TestContext context;
  UndoStore store;
  // A member rather than a local, so a folder locked from inside on_check stays locked after the
  // callback returns and can be unlocked once the run ends.
  std::unique_ptr<test::LockedFolder> locked;
};

TEST_F(ReplaceAll, ReplacedAndUnchangedFilesWithTheirReport) {
  write_file(dir / "a.txt", "one fooBar42 two fooBar42\n");
  write_file(dir / "b.txt", "nothing here\n");
  // The unchanged file's inode and modification time are kept, so the test can show it was neither
  // rewritten nor replaced by a new file.
  struct stat before {};
  stat(p("b.txt").c_str(), &before);

  EXPECT_TRUE(run({"a.txt", "b.txt"}, spec(L"fooBar42", L"bazQux7")));

  EXPECT_EQ(read_file(dir / "a.txt"), "one bazQux7 two bazQux7\n");
  // The first backup of a file takes the suffix -00. Its name is listed in the folder's .hidden
  // file, and it is marked hidden.
  EXPECT_EQ(read_file(dir / "a.txt-00"), "one fooBar42 two fooBar42\n");
  EXPECT_EQ(read_file(dir / ".hidden"), "a.txt-00\n");
  EXPECT_TRUE(get_file_attributes(dir.wide("a.txt-00"))->hidden);
  struct stat after {};
  stat(p("b.txt").c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(fs::exists(dir / "b.txt-00"));
  EXPECT_TRUE(temp_files().empty());

  const std::vector<std::string> expected = {
      "[0] === BEGIN REPLACE COMMAND ===",
      p("a.txt") + ": 2 replacements made",
      p("b.txt") + ": 0 replacements made",
      "[0] Number of files searched: 2",
      "[0] Number of files modified: 1",
      "[0] Total changes made: 2",
      "[0] === END REPLACE COMMAND ===",
  };
  auto lines = report();
  // File lines are compared without their "[0] " tag. The regex removes the tag only where a path
  // follows it.
  for (auto& line : lines) line = std::regex_replace(line, std::regex("^\\[0\\] /"), "/");
  EXPECT_EQ(lines, expected);
  // The range is the number of files, and the position moves once after each file.
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"show", "range 0 2", "pos 1", "pos 2", "hide"}));
  EXPECT_FALSE(context.busy);
  EXPECT_EQ(store.undo_count(), 1u);
  EXPECT_TRUE(store.backups_exist);
}

TEST_F(ReplaceAll, SettingsBlockAndQuietUnchanged) {
  write_file(dir / "b.txt", "nothing\n");
  SearchSpec s = spec(L"a\nb", L"x");
  s.syntax_options = MakeSyntaxOptions(false, false);
  // quiet_unchanged is set on the spec, so the file without a match gets no report line.
  s.quiet_unchanged = true;  // the run's own option, whatever the settings say
  EXPECT_FALSE(run({"b.txt"}, s));
  const auto lines = log.lines();
  // The 17 lines from "{" to "}" that follow the first line. The newline in the pattern splits
  // "Search Pattern" over two log lines, and block[1] is the time, checked by the regex below.
  const std::vector<std::string> block(lines.begin() + 1, lines.begin() + 18);
  const std::vector<std::string> expected = {
      "{",
      block[1],
      "\tSearch Pattern:  a",
      "b",
      "\tReplacement Format:  x",
      "\tCharacter Encoding:  UTF-8",
      "\tRoot folder:  ",
      "\tInclude Filter:  *",
      "\tExclude Filter:  ",
      "\tRegular Expression:  false",
      "\tMatch Words:  false",
      "\tMatch Case:  false",
      "\t\".\" matches null characters:  false",
      "\t\".\" matches end of line characters:  false",
      "\tLiteral Replacement Format:  false",
      "\tSearch Subfolders:  false",
      "}",
      "Number of files searched: 1",
  };
  EXPECT_EQ(block, std::vector<std::string>(expected.begin(), expected.end() - 1));
  EXPECT_TRUE(std::regex_match(block[1], std::regex("\tTime:  \\d{4}-[A-Z][a-z]{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}")));
  // The summary follows the closing brace directly, because the quiet option left out b.txt's
  // line.
  EXPECT_EQ(lines[18], "Number of files searched: 1");  // no line for the unchanged file
  // A run that changed nothing is not kept for undo.
  EXPECT_EQ(store.undo_count(), 0u);
}

TEST_F(ReplaceAll, FailingFilesKeepTheirContentAndLeaveNoTemporaryFile) {
  write_file(dir / "bad.txt", "fooBar42 \xff\n");
  write_file(dir / "latin.txt", "price fooBar42\n");
  write_file(dir / "good.txt", "fooBar42\n");
  SearchSpec s = spec(L"fooBar42", L"5€");
  s.encoding = L"ISO-8859-1";
  write_file(dir / "bad.txt", "fooBar42 \xff\n");  // valid ISO-8859-1: only the euro fails
  // The first run has two failures: the euro sign cannot be written in ISO-8859-1, and missing.txt
  // does not exist. Neither leaves a temporary file.
  EXPECT_FALSE(run({"latin.txt", "missing.txt"}, s));
  EXPECT_EQ(read_file(dir / "latin.txt"), "price fooBar42\n");
  EXPECT_TRUE(temp_files().empty());
  const auto lines = report();
  EXPECT_EQ(lines[1], "[2] " + p("latin.txt") + ": Character conversion: Unmappable input sequence.");
  EXPECT_EQ(lines[2], "[2] " + p("missing.txt") + ": No such file or directory");

  log.clear();
  // The second run uses UTF-8. The 0xFF byte is not valid UTF-8, so bad.txt fails on reading,
  // while good.txt in the same run is still replaced.
  EXPECT_TRUE(run({"bad.txt", "good.txt"}, spec(L"fooBar42", L"x")));
  EXPECT_EQ(read_file(dir / "bad.txt"), "fooBar42 \xff\n");
  EXPECT_EQ(read_file(dir / "good.txt"), "x\n");
  EXPECT_TRUE(temp_files().empty());
  const auto second = log.coloured_lines();
  EXPECT_NE(std::find(second.begin(), second.end(),
                      "[2] " + p("bad.txt") + ": Character conversion: Illegal input sequence/combination of input units."),
            second.end());
  EXPECT_NE(std::find(second.begin(), second.end(), "[0] Number of files modified: 1"), second.end());
}

TEST_F(ReplaceAll, UnknownEncodingTouchesNothing) {
  write_file(dir / "a.txt", "fooBar42");
  SearchSpec s = spec(L"fooBar42", L"x");
  s.encoding = L"no-such-encoding";
  // An unsupported encoding fails before any file is read. Its red line names no path, and the
  // summary follows it directly.
  EXPECT_FALSE(run({"a.txt"}, s));
  EXPECT_EQ(read_file(dir / "a.txt"), "fooBar42");
  const auto lines = report();
  EXPECT_EQ(lines[1], "[2] Requested operation not supported in current context. (Unsupported encoding?)");
  EXPECT_EQ(lines[2], "[0] Number of files searched: 1");
}

TEST_F(ReplaceAll, FolderWithoutRoomForATemporaryFileStopsTheLoop) {
  fs::create_directory(dir / "locked");
  write_file(dir / "locked/a.txt", "fooBar42");
  write_file(dir / "b.txt", "fooBar42");
  test::LockedFolder lock(dir / "locked");
  // Some environments do not allow the folder to be locked, and then the test cannot show
  // anything.
  if (!lock.locked()) GTEST_SKIP() << "cannot lock a folder here";
  // The locked folder stops the whole loop at its first file, so b.txt is never reached.
  EXPECT_FALSE(run({"locked/a.txt", "b.txt"}, spec(L"fooBar42", L"x")));
  EXPECT_EQ(read_file(dir / "b.txt"), "fooBar42");  // never reached
  const auto lines = report();
  // The stop names the folder.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("\\[2\\] " + p("locked") + ": (Permission denied|Operation not permitted)")))
      << lines[1];
  // The number searched is still the whole list.
  EXPECT_EQ(lines[2], "[0] Number of files searched: 2");
}

TEST_F(ReplaceAll, CancelAfterTwoOfFiveFiles) {
  for (const char* name : {"1", "2", "3", "4", "5"}) write_file(dir / name, "fooBar42");
  context.on_check = [](test::TestContext& c) {
    // The count starts with SetBusy's check, then one check comes before each file. The fourth
    // check comes before file 3, so files 1 and 2 are replaced.
    if (c.checks == 4) c.cancel = true;  // SetBusy's own check, then one before each file
  };
  EXPECT_TRUE(run({"1", "2", "3", "4", "5"}, spec(L"fooBar42", L"x")));
  const std::vector<std::string> expected = {
      "[0] === BEGIN REPLACE COMMAND ===",
      "[0] " + p("1") + ": 1 replacements made",
      "[0] " + p("2") + ": 1 replacements made",
      "[1] ",
      "[1] Command interrupted!",
      "[0] Number of files searched: 5",
      "[0] Number of files modified: 2",
      "[0] Total changes made: 2",
      "[0] === END REPLACE COMMAND ===",
  };
  EXPECT_EQ(report(), expected);
  EXPECT_EQ(read_file(dir / "3"), "fooBar42");
  // Cancel stays set after the run. The next command, here UndoLast, clears it when it starts.
  EXPECT_TRUE(context.cancel);  // stays set until the next command starts
  store.UndoLast();
  EXPECT_EQ(read_file(dir / "1"), "fooBar42");
  EXPECT_FALSE(context.cancel);
}

// Eleven runs on one file, each replacing v<i> with v<i+1>. The history keeps 10 runs.
TEST_F(ReplaceAll, ElevenRunsEvictTheOldestWithAWarning) {
  write_file(dir / "a.txt", "v0");
  for (int i = 0; i < 11; ++i) {
    log.clear();
    ASSERT_TRUE(run({"a.txt"}, spec(L"v" + std::to_wstring(i), L"v" + std::to_wstring(i + 1))));
  }
  EXPECT_EQ(store.undo_count(), 10u);
  // The first run's backup (v0, -00) was deleted before the eleventh run, which reused its
  // name; -01 to -09 hold v1 to v9.
  EXPECT_EQ(read_file(dir / "a.txt-00"), "v10");
  EXPECT_EQ(read_file(dir / "a.txt-09"), "v9");
  EXPECT_FALSE(fs::exists(dir / "a.txt-10"));
  const auto lines = log.coloured_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "[0] === END REPLACE COMMAND ===");
  // The eviction warning comes after the END line of the run that caused it.
  EXPECT_EQ(lines.back(), "[1] WARNING: Deleted oldest backups for undo!");
  for (int i = 0; i < 10; ++i) store.UndoLast();
  // The evicted first run cannot be undone, so ten undos stop at v1.
  EXPECT_EQ(read_file(dir / "a.txt"), "v1");
}

TEST_F(ReplaceAll, UndoRedoAndANewRunEmptiesRedo) {
  write_file(dir / "a.txt", "fooBar42");
  ASSERT_TRUE(run({"a.txt"}, spec(L"fooBar42", L"x")));
  write_file(dir / "a.txt", "edited after the run");
  log.clear();
  store.UndoLast();
  // Undo puts back the backup even over edits made after the run. It removes the backup and the
  // .hidden file that listed only it.
  EXPECT_EQ(read_file(dir / "a.txt"), "fooBar42");  // edits are lost
  EXPECT_FALSE(fs::exists(dir / "a.txt-00"));
  EXPECT_FALSE(fs::exists(dir / ".hidden"));
  EXPECT_EQ(report(), (std::vector<std::string>{"[0] === BEGIN UNDO COMMAND ===", "[0] " + p("a.txt") + ": restored",
                                                "[0] Total files restored: 1", "[0] === END UNDO COMMAND ==="}));
  EXPECT_EQ(store.redo_count(), 1u);
  // With no backup left, backups_exist turns false.
  EXPECT_FALSE(store.backups_exist);

  store.RedoLast();  // reuses the freed name
  EXPECT_EQ(read_file(dir / "a.txt"), "x");
  EXPECT_EQ(read_file(dir / "a.txt-00"), "fooBar42");
  // Redo makes a new backup under the freed name and moves the run back onto the undo side.
  EXPECT_EQ(store.undo_count(), 1u);
  store.UndoLast();
  EXPECT_EQ(store.redo_count(), 1u);
  write_file(dir / "b.txt", "fooBar42");
  ASSERT_TRUE(run({"b.txt"}, spec(L"fooBar42", L"y")));
  // A new run clears everything that could be redone.
  EXPECT_EQ(store.redo_count(), 0u);
}

TEST_F(ReplaceAll, RunTwiceMakesSuccessiveBackups) {
  write_file(dir / "a.txt", "aaa");
  ASSERT_TRUE(run({"a.txt"}, spec(L"a", L"b")));
  ASSERT_TRUE(run({"a.txt"}, spec(L"b", L"c")));
  EXPECT_EQ(read_file(dir / "a.txt-00"), "aaa");
  EXPECT_EQ(read_file(dir / "a.txt-01"), "bbb");
  // A second run takes the next free suffix, and .hidden lists both backups in the order they were
  // made.
  EXPECT_EQ(read_file(dir / ".hidden"), "a.txt-00\na.txt-01\n");
}

TEST_F(ReplaceAll, DeleteUndoFilesTotals) {
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) write_file(dir / name, "fooBar42");
  ASSERT_TRUE(run({"a", "b"}, spec(L"fooBar42", L"1")));
  ASSERT_TRUE(run({"c", "d"}, spec(L"fooBar42", L"2")));
  ASSERT_TRUE(run({"e", "f"}, spec(L"fooBar42", L"3")));
  log.clear();
  store.DeleteUndoFiles();
  // Deletion goes from the newest run to the oldest, and within a run in the run's file order.
  const std::vector<std::string> expected = {
      "[0] === BEGIN DELETE UNDO FILES COMMAND ===",
      "[0] " + p("e-00") + ": Deleted",
      "[0] " + p("f-00") + ": Deleted",
      "[0] " + p("c-00") + ": Deleted",
      "[0] " + p("d-00") + ": Deleted",
      "[0] " + p("a-00") + ": Deleted",
      "[0] " + p("b-00") + ": Deleted",
      "[0] Total files deleted: 6",
      "[0] === END DELETE UNDO FILES COMMAND ===",
  };
  auto lines = log.coloured_lines();
  ASSERT_EQ(lines.size(), expected.size() + 1);
  // The second line is the command's time, checked by pattern and then removed before comparing.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("\\[0\\] Time:  \\d{4}-\\w{3}-\\d{2} [0-9:]{8}")));
  lines.erase(lines.begin() + 1);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(store.undo_count(), 0u);
  EXPECT_FALSE(store.backups_exist);
  EXPECT_FALSE(fs::exists(dir / ".hidden"));
  // Deleting undo files keeps each file's replaced contents.
  EXPECT_EQ(read_file(dir / "f"), "3");
}

TEST_F(ReplaceAll, ReadOnlyFileGetsAWritableNewFileAndAReadOnlyBackup) {
  write_file(dir / "ro.txt", "fooBar42");
  chmod(p("ro.txt").c_str(), 0444);
  ASSERT_TRUE(run({"ro.txt"}, spec(L"fooBar42", L"x")));
  struct stat now {}, backup {};
  stat(p("ro.txt").c_str(), &now);
  stat(p("ro.txt-00").c_str(), &backup);
  // The new file is written with owner write permission. The backup keeps the original 0444 and is
  // marked both read-only and hidden.
  EXPECT_EQ(now.st_mode & 0777, 0644u);
  EXPECT_EQ(backup.st_mode & 0777, 0444u);
  EXPECT_TRUE(get_file_attributes(dir.wide("ro.txt-00"))->read_only);
  EXPECT_TRUE(get_file_attributes(dir.wide("ro.txt-00"))->hidden);
  EXPECT_EQ(read_file(dir / "ro.txt"), "x");
}

TEST_F(ReplaceAll, SymbolicLinkStaysALink) {
  fs::create_directory(dir / "real");
  write_file(dir / "real/target.txt", "fooBar42");
  fs::create_symlink("real/target.txt", dir / "link.txt");
  ASSERT_TRUE(run({"link.txt"}, spec(L"fooBar42", L"x")));
  // The link still points to its target. The target's contents were replaced, and its backup sits
  // next to the target, not next to the link.
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_file(dir / "real/target.txt"), "x");
  EXPECT_EQ(read_file(dir / "real/target.txt-00"), "fooBar42");
  // The report names the path as given, the link.
  EXPECT_EQ(report()[1], "[0] " + p("link.txt") + ": 1 replacements made");
  store.UndoLast();
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_file(dir / "real/target.txt"), "fooBar42");
}

// An undo that keeps changed files restores a file whose mode or links changed since the
// run (only its change time moved), but not one whose contents changed.
TEST_F(ReplaceAll, UndoKeepingChangedFilesLooksAtTheContentsOnly) {
  struct Row {
    const char* label;
    void (*change)(const fs::path& file);
    bool restored;
  } rows[] = {
      {"mode", [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read); }, true},
      {"second link", [](const fs::path& file) { fs::create_hard_link(file, file.string() + ".link"); }, true},
      {"contents",
       [](const fs::path& file) {
         write_file(file, "y");
         // The new contents are dated 5 seconds later, so the change shows even where timestamps
         // are coarse.
         fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row uses its own folder, so its backup name and .hidden file start afresh.
    const TempDir folder;
    write_file(folder / "a.txt", "fooBar42");
    auto command = std::make_unique<ReplaceCommand>(std::vector<std::wstring>{folder.wide("a.txt")},
                                                    spec(L"fooBar42", L"x"));
    // With keep_changed_files set, a file whose contents changed since the run is left alone, and
    // its backup stays.
    command->set_keep_changed_files(true);
    ASSERT_TRUE(store.Run(std::move(command)));
    row.change(folder / "a.txt");
    store.UndoLast();
    EXPECT_EQ(read_file(folder / "a.txt"), row.restored ? "fooBar42" : "y");
    EXPECT_EQ(fs::exists(folder / "a.txt-00"), !row.restored);
    store.DeleteUndoFiles();
  }
}

// One file reached under several names is replaced once, so Undo brings back its original.
TEST_F(ReplaceAll, FileReachedTwiceIsReplacedOnce) {
  // The rows change which name reaches the file first: the file itself, a link, or two links.
  struct Row {
    std::vector<const char*> names;
  } rows[] = {{{"t.txt", "l1.txt"}}, {{"l1.txt", "t.txt"}}, {{"l1.txt", "l2.txt", "t.txt"}}};
  for (const Row& row : rows) {
    write_file(dir / "t.txt", "a");
    fs::create_symlink("t.txt", dir / "l1.txt");
    fs::create_symlink("t.txt", dir / "l2.txt");
    std::vector<std::wstring> names;
    for (const char* name : row.names) names.push_back(dir.wide(name));
    ASSERT_TRUE(store.Run(std::make_unique<ReplaceCommand>(names, spec(L"a", L"aa"))));
    EXPECT_EQ(read_file(dir / "t.txt"), "aa");
    // A second replacement of the same file would have made a backup named -01.
    EXPECT_FALSE(fs::exists(dir / "t.txt-01"));
    store.UndoLast();
    EXPECT_EQ(read_file(dir / "t.txt"), "a");
    // The links and .hidden are removed as well, so the next row starts from -00 with new links.
    for (const char* name : {"t.txt", "l1.txt", "l2.txt", ".hidden"}) fs::remove(dir / name);
  }
}

// A temporary file that cannot be deleted is reported as a failure of the file that left it.
// Only a file system without unnamed files gives temporary files a name.
TEST_F(ReplaceAll, UndeletableTemporaryFileIsReported) {
  // Making unnamed opens fail with EOPNOTSUPP forces named temporary files. Their names are TMP,
  // six word characters and .TMP, as the pattern below expects.
  test::SystemCallHook no_unnamed_files(
      [](test::SysCall call, const char*) { return call == test::SysCall::open_unnamed ? EOPNOTSUPP : 0; });
  fs::create_directory(dir / "d");
  write_file(dir / "d/a.txt", "no match");
  write_file(dir / "b.txt", "no match");
  context.on_check = [this](test::TestContext& c) {
    // The third check comes before b.txt, after a.txt's temporary file was made in d. Locking d
    // then is what makes that file impossible to delete.
    if (c.checks == 3) locked = std::make_unique<test::LockedFolder>(dir / "d");  // before b.txt
  };
  EXPECT_FALSE(run({"d/a.txt", "b.txt"}, spec(L"x", L"y")));
  if (!locked->locked()) GTEST_SKIP() << "cannot lock a folder here";
  const auto lines = report();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "[0] " + p("d/a.txt") + ": 0 replacements made");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("\\[2\\] " + p("d/a.txt") + ": " + p("d/TMP") +
                                                    "\\w{6}\\.TMP: (Operation not permitted|Permission denied)")))
      << lines[2];
  // Unlocks the folder before removing the temporary files that remain.
  locked.reset();
  for (const std::string& temp : temp_files()) fs::remove(temp);
}

TEST_F(ReplaceAll, RegexFormatsAndEncodingsRoundTrip) {
  struct Row {
    const wchar_t* encoding;
    std::string before;
    std::string after;
  } rows[] = {
      {L"UTF-8", "αfooΩmega42β", "αΩmegaXβ"},
      {L"windows-1252", "caf\xe9 fooBar42", "caf\xe9 BarX"},
      {L"UTF-16LE", std::string("f\0o\0o\0z\0""4\0""2\0", 12), std::string("z\0X\0", 4)},
      {L"ISO-2022-JP", "\x1b$B\x46\x7c\x1b(Bfoo1142", "\x1b$B\x46\x7c\x1b(B11X"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(test::narrow(row.encoding));
    write_file(dir / "f", row.before);
    SearchSpec s = spec(L"foo(\\w+)42", L"${1}X", true);
    s.encoding = row.encoding;
    ASSERT_TRUE(run({"f"}, s));
    EXPECT_EQ(read_file(dir / "f"), row.after);
    // The backup is removed so each row starts without earlier backups.
    fs::remove(dir / "f-00");
  }
}

// Under "UTF-16" the converter picks the byte order on reading (from a byte-order mark,
// big-endian without one); the new file keeps that order and the mark's presence.
TEST_F(ReplaceAll, Utf16KeepsByteOrderAndMark) {
  // Each ASCII character becomes two bytes with a zero high byte, first in big-endian order and
  // second in little-endian order. The mark is FE FF or FF FE as the order requires.
  const auto utf16 = [](std::string_view text, bool big_endian, bool mark) {
    std::string bytes;
    if (mark) bytes += big_endian ? "\xfe\xff" : "\xff\xfe";
    for (char c : text) {
      bytes += big_endian ? '\0' : c;
      bytes += big_endian ? c : '\0';
    }
    return bytes;
  };
  struct Row {
    const char* name;
    bool big_endian;
    bool mark;
  } rows[] = {{"be-mark", true, true}, {"be", true, false}, {"le-mark", false, true}, {"be-mark-2", true, true}};
  for (const Row& row : rows) write_file(dir / row.name, utf16("one fooBar42 two", row.big_endian, row.mark));
  SearchSpec s = spec(L"fooBar42", L"X");
  s.encoding = L"UTF-16";
  // One run: every file is written in its own form, whatever the file before it had.
  ASSERT_TRUE(run({"be-mark", "be", "le-mark", "be-mark-2"}, s));
  for (const Row& row : rows) EXPECT_EQ(read_file(dir / row.name), utf16("one X two", row.big_endian, row.mark)) << row.name;
}

TEST_F(ReplaceAll, LargeFileAcrossViews) {
  std::string before, after;
  for (int i = 0; i < 200000; ++i) {
    // Lines where i % 1000 == 7 hold the match, 200 of them in 200000 lines. The two-byte "α" on
    // every line keeps byte offsets and character positions apart.
    before += "line " + std::to_string(i) + (i % 1000 == 7 ? " fooBar42 \xce\xb1\n" : " \xce\xb1\n");
    after += "line " + std::to_string(i) + (i % 1000 == 7 ? " bazQux7 \xce\xb1\n" : " \xce\xb1\n");
  }
  write_file(dir / "big", before);
  ASSERT_TRUE(run({"big"}, spec(L"fooBar42", L"bazQux7")));
  // Compared with EXPECT_TRUE, so a failure does not print two texts of several megabytes.
  EXPECT_TRUE(read_file(dir / "big") == after);
  EXPECT_EQ(report()[1], "[0] " + p("big") + ": 200 replacements made");
}

// Each backup and new file is recorded with the hash of its bytes, taken while the run read
// and wrote them, however the file was read: in one read, in views decoded on demand, or
// in views decoded into a section (fast paths off). The record gives them back.
TEST_F(ReplaceAll, BackupsAndNewFilesAreRecordedWithTheHashOfTheirBytes) {
  struct Row {
    const char* label;
    std::size_t lines;
    std::uint32_t view_granularity;
    bool fast_paths;
  } rows[] = {
      {"one read", 10, 1u << 20, true},
      {"views on demand", 2000, 4096, true},
      {"views into a section", 2000, 4096, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const TempDir folder;
    std::string text;
    for (std::size_t i = 0; i < row.lines; ++i) text += "line " + std::to_string(i) + " fooBar42 \xce\xb1\n";
    write_file(folder / "a.txt", text);
    auto command = std::make_unique<ReplaceCommand>(std::vector<std::wstring>{folder.wide("a.txt")},
                                                    spec(L"fooBar42", L"x"));
    command->set_view_granularity(row.view_granularity);
    command->set_fast_paths(row.fast_paths);
    const auto record = std::make_shared<RunRecord>((folder / "run.txt").string());
    command->set_record(record);
    const ReplaceCommand& made = *command;
    ASSERT_TRUE(store.Run(std::move(command)));
    const FileEntry& entry = made.files()[0];
    EXPECT_EQ(entry.kept_content, content_hash_of(folder.wide("a.txt-00")));
    EXPECT_EQ(entry.written_content, content_hash_of(folder.wide("a.txt")));
    // read_whole reads the record back from its file, so the hashes must have been written there
    // and not only held in memory.
    const FileEntry recorded = record->read_whole().files[0];
    EXPECT_EQ(recorded.kept_content, entry.kept_content);
    EXPECT_EQ(recorded.written_content, entry.written_content);
    store.DeleteUndoFiles();
  }
}

TEST_F(ReplaceAll, EmptyFileMatchesOnlyEmptyExpressions) {
  write_file(dir / "empty", "");
  // "x" finds nothing in an empty file, so nothing is modified.
  EXPECT_FALSE(run({"empty"}, spec(L"x", L"y")));
  // "^$" matches the empty text once, so the file becomes exactly the replacement.
  EXPECT_TRUE(run({"empty"}, spec(L"^$", L"filled", true)));
  EXPECT_EQ(read_file(dir / "empty"), "filled");
}

TEST_F(ReplaceAll, LiteralReplacementAndFormatSyntaxes) {
  struct Row {
    bool literal;
    std::uint32_t format_bit;
    const wchar_t* replacement;
    std::string expected;
  } rows[] = {
      {true, option_bit::format_perl, L"$1\\n", "$1\\n"},
      {false, option_bit::format_perl, L"<$1>", "<bc>"},
      {false, option_bit::format_simple, L"<\\1&>", "<bcabcd>"},
      {false, option_bit::format_extended, L"(?1yes:no)", "yes"},
  };
  for (const Row& row : rows) {
    write_file(dir / "f", "abcd");
    SearchSpec s = spec(L"a(bc)d", row.replacement, true);
    s.format_flags = MakeFormatFlags(row.literal, row.format_bit);
    ASSERT_TRUE(run({"f"}, s));
    EXPECT_EQ(read_file(dir / "f"), row.expected);
    fs::remove(dir / "f-00");
  }
}

TEST_F(ReplaceAll, BadExpressionPropagatesAndClearsBusy) {
  write_file(dir / "a", "x");
  // An expression that does not compile throws boost::regex_error out of Run instead of being
  // reported as a file failure.
  EXPECT_THROW(run({"a"}, spec(L"(unclosed", L"", true)), boost::regex_error);
  EXPECT_FALSE(context.busy);
  // The busy flag and the progress bar are still reset when the exception leaves.
  EXPECT_EQ(progress.calls.back(), "hide");
  EXPECT_EQ(store.undo_count(), 0u);
}

}  // namespace
}  // namespace corvasta
