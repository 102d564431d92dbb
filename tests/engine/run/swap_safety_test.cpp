// What Replace All leaves on disk when a step of the swap fails, when backup names run
// out, and what a new file takes over from the old one. Every failure is made through the
// system-call hook; afterwards each path must hold its old or its new content, with a
// hidden backup exactly when it holds the new one, and no temporary file may be left.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "config/app_settings.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/run_record.h"
#include "engine/undo/undo_store.h"
#include "files/file_attributes.h"
#include "files/file_set.h"
#include "support/recording_sinks.h"
#include "support/search_specs.h"
#include "support/system_call_hook.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SysCall;
using test::write_file;

class SwapSafety : public ::testing::Test {
 protected:
  void SetUp() override { settings().flags = default_option_flags; }
  void TearDown() override { settings().flags = default_option_flags; }

  SearchSpec spec(const std::wstring& pattern, const std::wstring& replacement) {
    return test::utf8_spec(pattern, replacement, false, true);
  }

  bool run(const std::vector<std::string>& names, const std::wstring& from = L"old", const std::wstring& to = L"new") {
    std::vector<std::wstring> paths;
    for (const std::string& name : names) paths.push_back(dir.wide(name));
    return store.Run(std::make_unique<ReplaceCommand>(paths, spec(from, to)));
  }

  std::string p(const std::string& name) const { return (dir / name).string(); }

  std::vector<std::string> temp_files() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind("TMP", 0) == 0) out.push_back(entry.path().string());
    return out;
  }

  // Each file holds its old or its new content; a new one has its hidden backup with the
  // old content, an old one has no backup. Returns which files hold the new content.
  std::map<std::string, bool> check_files(const std::map<std::string, std::string>& originals) {
    std::map<std::string, bool> replaced;
    for (const auto& [name, old_content] : originals) {
      SCOPED_TRACE(name);
      const std::string now = read_file(dir / name);
      std::string expected_new = old_content;
      expected_new.replace(expected_new.find("old"), 3, "new");
      EXPECT_TRUE(now == old_content || now == expected_new) << now;
      replaced[name] = now == expected_new;
      if (replaced[name]) {
        EXPECT_EQ(read_file(dir / (name + "-00")), old_content);
        EXPECT_TRUE(get_file_attributes(dir.wide(name + "-00"))->hidden);
      } else {
        EXPECT_FALSE(fs::exists(dir / (name + "-00")));
      }
    }
    EXPECT_EQ(temp_files(), std::vector<std::string>{});
    return replaced;
  }

  test::TempDir dir;
  test::RecordingLog log;
  test::RecordingProgress progress;
  test::TestContext context;
  UndoStore store;
};

TEST_F(SwapSafety, EveryFailingStepLeavesOldOrNewContent) {
  struct Row {
    const char* what;
    std::vector<std::pair<SysCall, int>> failing;  // every use of these calls fails
    bool replaced;                                 // whether the files end up replaced
    const char* error;                             // the red line's pattern, when they do not
  } rows[] = {
      {"hard link refused: the new file is copied to a name", {{SysCall::link_unnamed, EPERM}}, true, ""},
      {"no exchange: renames instead", {{SysCall::exchange, EINVAL}}, true, ""},
      {"no exchange and no hard links",
       {{SysCall::exchange, EINVAL}, {SysCall::link, EPERM}, {SysCall::link_unnamed, EPERM}},
       true, ""},
      {"no unnamed files: a named temporary file", {{SysCall::open_unnamed, EOPNOTSUPP}}, true, ""},
      {"no unnamed files, no exchange",
       {{SysCall::open_unnamed, EOPNOTSUPP}, {SysCall::exchange, EINVAL}}, true, ""},
      {"exchange fails", {{SysCall::exchange, EIO}}, false, "(.*): \\1: Input/output error"},
      {"final rename fails, rolled back",
       {{SysCall::exchange, EINVAL}, {SysCall::rename, EIO}}, false, ".*: .*/TMP\\w{6}\\.TMP: Input/output error"},
      {"final rename fails after a moved backup",
       {{SysCall::exchange, EINVAL}, {SysCall::link, EPERM}, {SysCall::rename, EIO}}, false,
       ".*: .*/TMP\\w{6}\\.TMP: Input/output error"},
      {"backup name cannot be made", {{SysCall::link_unnamed, EACCES}}, false, "(.*): \\1: Permission denied"},
      {"fsync fails", {{SysCall::fsync, EIO}}, false, "(.*): .*: Input/output error"},
      {"disk full", {{SysCall::write, ENOSPC}}, false, "(.*): .*: No space left on device"},
      {"permissions cannot be copied", {{SysCall::fchmod, EPERM}}, false, "(.*): \\1: Operation not permitted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::map<std::string, std::string> originals = {{"a.txt", "one old\n"}, {"b.txt", "two old\n"}};
    for (const auto& [name, content] : originals) write_file(dir / name, content);
    log.clear();
    {
      test::SystemCallHook hook([&](SysCall call, const char*) {
        for (const auto& [failing, error] : row.failing)
          if (call == failing) return error;
        return 0;
      });
      EXPECT_EQ(run({"a.txt", "b.txt"}), row.replaced);
    }
    const auto replaced = check_files(originals);
    for (const auto& [name, is_new] : replaced) EXPECT_EQ(is_new, row.replaced) << name;
    if (!row.replaced) {
      const auto lines = log.coloured_lines();
      const auto red = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("[2] ", 0) == 0; });
      ASSERT_NE(red, lines.end());
      EXPECT_TRUE(std::regex_match(*red, std::regex("\\[2\\] " + std::string(row.error)))) << *red;
      EXPECT_FALSE(fs::exists(dir / ".hidden"));  // names listed in advance are taken out again
    }
    store.DeleteUndoFiles();
    for (const auto& [name, content] : originals) fs::remove(dir / name);
  }
}

// The file system goes away in the middle of a swap (a network mount whose server stops):
// from the failing call on, every call fails. The backup's name may then hold the old
// version, so the run keeps it, in the record too, and Undo, once the file system is back,
// puts the old version back: also when the server did the last rename but could not say
// so, or when the old version had been moved to the backup's name and could not be moved
// back. The next file fails cleanly, leaving no backup.
TEST_F(SwapSafety, FileSystemGoneInTheMiddleOfASwapIsUndoneOnceItIsBack) {
  struct Row {
    const char* what;
    bool hard_links;       // linkat of a named file works (else EPERM: the old version is moved)
    bool rename_done;      // the final rename is done before the file system goes
    const char* left;      // what a.txt holds after the run (nullptr: nothing)
    std::size_t leftover;  // temporary files left with a name
  } rows[] = {
      {"final rename done, its answer lost", true, true, "one new\n", 0},
      {"final rename not done", true, false, "one old\n", 1},
      {"no hard links: the old version cannot be moved back", false, false, nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::map<std::string, std::string> originals = {{"a.txt", "one old\n"}, {"b.txt", "two old\n"}};
    for (const auto& [name, content] : originals) write_file(dir / name, content);
    auto command = std::make_unique<ReplaceCommand>(std::vector<std::wstring>{dir.wide("a.txt"), dir.wide("b.txt")},
                                                    spec(L"old", L"new"));
    const auto record = std::make_shared<RunRecord>((dir / "run.txt").string());
    command->set_record(record);
    log.clear();
    {
      bool gone = false;
      test::SystemCallHook hook([&](SysCall call, const char* path) {
        if (gone) return ENOTCONN;
        if (call == SysCall::exchange) return EINVAL;
        if (call == SysCall::link && !row.hard_links) return EPERM;
        if (call != SysCall::rename) return 0;
        gone = true;
        if (row.rename_done)
          for (const std::string& aside : temp_files()) fs::rename(aside, path);
        return ENOTCONN;
      });
      EXPECT_TRUE(store.Run(std::move(command)));  // kept in the history
    }
    EXPECT_EQ(row.left ? read_file(dir / "a.txt") : "(nothing)", row.left ? row.left : "(nothing)");
    EXPECT_EQ(read_file(dir / "a.txt-00"), "one old\n");
    EXPECT_EQ(read_file(dir / "b.txt"), "two old\n");
    EXPECT_FALSE(fs::exists(dir / "b.txt-00"));
    const auto lines = log.coloured_lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind("[2] " + p("a.txt") + ": ", 0) == 0; }),
              lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind("[2] " + p("b.txt") + ": ", 0) == 0; }),
              lines.end());
    const RunRecord::Contents recorded = record->read_whole();
    EXPECT_EQ(recorded.files[0].backup, dir.wide("a.txt-00"));
    EXPECT_EQ(recorded.files[1].backup, L"");
    const std::vector<std::string> leftovers = temp_files();
    EXPECT_EQ(leftovers.size(), row.leftover);
    for (const std::string& leftover : leftovers) fs::remove(leftover);

    store.UndoLast();
    check_files(originals);
    store.DeleteUndoFiles();
    fs::remove(dir / "run.txt");
  }
}

// A write that fails in the middle of a long file leaves the original whole.
TEST_F(SwapSafety, FullDiskInTheMiddleOfAFile) {
  std::string old_content;
  for (int i = 0; i < 20000; ++i) old_content += "line old " + std::to_string(i) + "\n";
  write_file(dir / "big.txt", old_content);
  int writes = 0;
  test::SystemCallHook hook([&](SysCall call, const char*) { return call == SysCall::write && ++writes == 2 ? ENOSPC : 0; });
  EXPECT_FALSE(run({"big.txt"}));
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(read_file(dir / "big.txt"), old_content);
  EXPECT_FALSE(fs::exists(dir / "big.txt-00"));
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
}

// A folder that may not be written stops the run before anything changes, naming it.
TEST_F(SwapSafety, FolderThatMayNotBeWritten) {
  fs::create_directory(dir / "d");
  write_file(dir / "d/a.txt", "old");
  write_file(dir / "b.txt", "old");
  test::SystemCallHook hook([](SysCall call, const char*) { return call == SysCall::open_unnamed ? EACCES : 0; });
  EXPECT_FALSE(run({"d/a.txt", "b.txt"}));
  EXPECT_EQ(read_file(dir / "d/a.txt"), "old");
  EXPECT_EQ(read_file(dir / "b.txt"), "old");
  const auto lines = log.coloured_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[2] " + p("d") + ": Permission denied"), lines.end());
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
}

// Temporary files are made ahead of their use on a helper thread. A folder where none can
// be made still stops the run at its first file, even when no file there has a match and
// the files before it were replaced; one that could not be made ahead (but can be made
// when it is needed) changes nothing.
TEST_F(SwapSafety, TemporaryFilesMadeAheadFailWhereTheyAreUsed) {
  struct Row {
    const char* what;
    bool only_ahead;  // only the files made ahead fail, not those made where they are needed
    std::vector<std::string> report;
  } rows[] = {
      {"a folder that may not be written", false,
       {"[0] " + p("x/1") + ": 1 replacements made", "[0] " + p("x/2") + ": 0 replacements made",
        "[0] " + p("x/3") + ": 1 replacements made", "[2] " + p("y") + ": Permission denied"}},
      {"files made ahead fail", true,
       {"[0] " + p("x/1") + ": 1 replacements made", "[0] " + p("x/2") + ": 0 replacements made",
        "[0] " + p("x/3") + ": 1 replacements made", "[0] " + p("y/1") + ": 0 replacements made",
        "[0] " + p("y/2") + ": 0 replacements made", "[0] " + p("z/1") + ": 1 replacements made"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::map<std::string, std::string> originals = {
        {"x/1", "an old one"}, {"x/2", "nothing"}, {"x/3", "old"}, {"y/1", "nothing"}, {"y/2", "none"}, {"z/1", "old"}};
    for (const char* folder : {"x", "y", "z"}) fs::create_directory(dir / folder);
    for (const auto& [name, content] : originals) write_file(dir / name, content);
    const std::thread::id main_thread = std::this_thread::get_id();
    test::SystemCallHook hook([&](SysCall call, const char* path) {
      if (call != SysCall::open_unnamed) return 0;
      if (row.only_ahead) return std::this_thread::get_id() != main_thread ? EACCES : 0;
      return std::string(path) == p("y") ? EACCES : 0;
    });
    log.clear();
    EXPECT_TRUE(run({"x/1", "x/2", "x/3", "y/1", "y/2", "z/1"}));
    std::vector<std::string> report;
    for (const std::string& line : log.coloured_lines())
      if (line.find(dir.path().string()) != std::string::npos) report.push_back(line);
    EXPECT_EQ(report, row.report);
    for (const auto& [name, content] : originals) {
      const bool replaced = content.find("old") != std::string::npos && (row.only_ahead || name[0] == 'x');
      EXPECT_EQ(read_file(dir / name), replaced ? std::regex_replace(content, std::regex("old"), "new") : content);
    }
    EXPECT_EQ(temp_files(), std::vector<std::string>{});
    store.DeleteUndoFiles();
    for (const char* folder : {"x", "y", "z"}) fs::remove_all(dir / folder);
  }
}

// A file edited in place, or replaced through a rename, after it was read and before its
// swap is left exactly as it is now, with a red line; the new version is discarded and
// the run goes on with the other files. A hard link to a file the run replaced under its
// other name was changed by the run itself, not by anyone else: it is replaced too.
TEST_F(SwapSafety, FileChangedBeforeItsSwapIsLeftAsItIsNow) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) write_file(dir / name, std::string("old ") + name);
  fs::create_hard_link(dir / "a.txt", dir / "e.txt");
  bool changed = false;
  test::SystemCallHook hook([&](SysCall call, const char*) {
    // The first swap: every file of the folder has been read and prepared by now.
    if (call != SysCall::link_unnamed || changed) return 0;
    changed = true;
    write_file(dir / "b.txt", "old b.txt, edited");
    write_file(dir / "c.new", "old c.txt, saved by renaming");
    fs::rename(dir / "c.new", dir / "c.txt");
    return 0;
  });
  log.clear();
  ASSERT_TRUE(run({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
  ASSERT_TRUE(changed);
  EXPECT_EQ(read_file(dir / "e.txt"), "new a.txt");
  EXPECT_EQ(read_file(dir / "e.txt-00"), "old a.txt");
  EXPECT_EQ(read_file(dir / "a.txt"), "new a.txt");
  EXPECT_EQ(read_file(dir / "b.txt"), "old b.txt, edited");
  EXPECT_EQ(read_file(dir / "c.txt"), "old c.txt, saved by renaming");
  EXPECT_EQ(read_file(dir / "d.txt"), "new d.txt");
  EXPECT_FALSE(fs::exists(dir / "b.txt-00"));
  EXPECT_FALSE(fs::exists(dir / "c.txt-00"));
  EXPECT_EQ(read_file(dir / ".hidden"), "a.txt-00\nd.txt-00\ne.txt-00\n");
  std::vector<std::string> report;
  for (const std::string& line : log.coloured_lines())
    if (line.find(dir.path().string()) != std::string::npos) report.push_back(line);
  EXPECT_EQ(report, (std::vector<std::string>{
                        "[0] " + p("a.txt") + ": 1 replacements made",
                        "[2] " + p("b.txt") + ": changed during Replace All; left as it is now",
                        "[2] " + p("c.txt") + ": changed during Replace All; left as it is now",
                        "[0] " + p("d.txt") + ": 1 replacements made",
                        "[0] " + p("e.txt") + ": 1 replacements made",
                    }));
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
}

// Where the file system makes no unnamed temporary files, a crash at any moment leaves at
// most one named one: the named files are not prepared ahead.
TEST_F(SwapSafety, AtMostOneNamedTemporaryFileAtATime) {
  std::map<std::string, std::string> originals;
  std::vector<std::string> names;
  for (const char* folder : {"x", "y"}) {
    fs::create_directory(dir / folder);
    for (int i = 0; i < 12; ++i) {
      const std::string name = std::string(folder) + "/f" + std::to_string(i);
      originals[name] = i % 3 == 1 ? "nothing here" : "an old one";
      names.push_back(name);
      write_file(dir / name, originals[name]);
    }
  }
  std::mutex mutex;
  std::size_t most = 0;
  test::SystemCallHook hook([&](SysCall call, const char*) {
    if (call == SysCall::open_unnamed) return EOPNOTSUPP;
    std::lock_guard<std::mutex> lock(mutex);
    most = std::max(most, temp_files().size());
    return 0;
  });
  ASSERT_TRUE(run(names));
  EXPECT_EQ(most, 1u);
  for (const auto& [name, content] : originals) {
    const bool matched = content == "an old one";
    EXPECT_EQ(read_file(dir / name), matched ? "an new one" : content) << name;
    EXPECT_EQ(fs::exists(dir / (name + "-00")), matched) << name;
  }
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
}

// A folder whose .hidden cannot be written gets an orange line, and its backup, left
// visible, is never taken for a file by the next run: the undo history knows it. A file
// of the user's own named like a backup is still searched.
TEST_F(SwapSafety, BackupThatCouldNotBeHiddenIsNeverEdited) {
  struct Row {
    const char* what;
    std::function<void()> spoil;  // makes the folder's .hidden unwritable
    int list_error;               // what a write of the list fails with (0: it is not failed)
  } rows[] = {
      {".hidden is a folder", [&] { fs::create_directory(dir / ".hidden"); }, 0},
      {".hidden is a FIFO", [&] { ASSERT_EQ(::mkfifo(p(".hidden").c_str(), 0600), 0); }, 0},
      {"the disk is full", [] {}, ENOSPC},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir / "a.txt", "colour");
    write_file(dir / "own.txt-00", "colour of the user's own");
    row.spoil();
    {
      test::SystemCallHook hook([&](SysCall call, const char*) { return call == SysCall::replace_list ? row.list_error : 0; });
      log.clear();
      ASSERT_TRUE(run({"a.txt"}, L"colour", L"hue"));
    }
    const std::vector<std::string> report = log.coloured_lines();
    EXPECT_EQ(std::count(report.begin(), report.end(),
                         "[1] " + dir.path().string() +
                             ": the backups in this folder could not be hidden: its .hidden could not be written"),
              1);
    EXPECT_EQ(read_file(dir / "a.txt-00"), "colour");
    EXPECT_FALSE(is_listed_hidden(dir.wide("a.txt-00")));

    // The next run, on the whole folder as a front end gathers it.
    file_set files(context);
    files.leave_out(BackupNames::is_recorded_backup);
    files.gather({dir.wide()}, L"*", L"", false);
    std::vector<std::wstring> paths = files.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), dir.wide("a.txt-00")), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), dir.wide("own.txt-00")), 1);
    ASSERT_TRUE(store.Run(std::make_unique<ReplaceCommand>(paths, spec(L"colour", L"COLOUR3"))));
    EXPECT_EQ(read_file(dir / "a.txt-00"), "colour");
    EXPECT_FALSE(fs::exists(dir / "a.txt-00-00"));
    EXPECT_EQ(read_file(dir / "own.txt-00"), "COLOUR3 of the user's own");

    store.DeleteUndoFiles();
    fs::remove_all(dir.path());
    fs::create_directory(dir.path());
  }
}

// An undo whose backup names cannot be taken out of .hidden (a full disk) says so in
// orange, naming the folder.
TEST_F(SwapSafety, UndoSaysWhenNamesStayListed) {
  write_file(dir / ".hidden", "mine\n");
  write_file(dir / "a.txt", "colour");
  ASSERT_TRUE(run({"a.txt"}, L"colour", L"hue"));
  test::SystemCallHook hook([](SysCall call, const char*) { return call == SysCall::replace_list ? ENOSPC : 0; });
  log.clear();
  store.UndoLast();
  EXPECT_EQ(read_file(dir / "a.txt"), "colour");
  const std::vector<std::string> report = log.coloured_lines();
  EXPECT_EQ(std::count(report.begin(), report.end(),
                       "[1] " + dir.path().string() +
                           ": the names of the backups removed could not be taken out of its .hidden"),
            1);
}

// A swap that fails takes its backup's name out of its own folder's .hidden, and out of no
// other: another folder whose file of the same name also failed loses its name too.
TEST_F(SwapSafety, FailedSwapsLeaveNoNameListedInAnyFolder) {
  for (const char* folder : {"d1", "d2"}) {
    fs::create_directory(dir / folder);
    for (const char* name : {"x1.txt", "x2.txt"}) write_file(dir / folder / name, "colour");
  }
  // x1.txt cannot trade places with its backup in either folder (as when it is immutable).
  test::SystemCallHook hook([&](SysCall call, const char* path) {
    return call == SysCall::exchange && (std::string(path) == p("d1/x1.txt-00") || std::string(path) == p("d2/x1.txt-00"))
               ? EIO
               : 0;
  });
  run({"d1/x1.txt", "d1/x2.txt", "d2/x1.txt", "d2/x2.txt"}, L"colour", L"hue");
  for (const char* folder : {"d1", "d2"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(read_file(dir / folder / "x1.txt"), "colour");
    EXPECT_EQ(read_file(dir / folder / "x2.txt"), "hue");
    EXPECT_EQ(read_file(dir / folder / ".hidden"), "x2.txt-00\n");
  }
}

// A backup's name is listed in .hidden before the backup exists, and a run lists the names
// of a folder in one write.
TEST_F(SwapSafety, BackupNamesAreHiddenBeforeTheBackupsExist) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(dir / name, "old");
  write_file(dir / "skip.txt", "nothing");
  std::vector<std::string> listed_at_swap;
  std::set<std::string> hidden_versions;
  test::SystemCallHook hook([&](SysCall call, const char* path) {
    if (call == SysCall::link_unnamed) {
      listed_at_swap.push_back(is_listed_hidden(test::widen(path)) ? "listed" : "visible");
      hidden_versions.insert(read_file(dir / ".hidden"));
    }
    return 0;
  });
  ASSERT_TRUE(run({"a.txt", "skip.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(listed_at_swap, (std::vector<std::string>{"listed", "listed", "listed"}));
  EXPECT_EQ(hidden_versions.size(), 1u);  // one write served the folder
  // The name listed for the file without a match was taken out again.
  EXPECT_EQ(read_file(dir / ".hidden"), "a.txt-00\nb.txt-00\nc.txt-00\n");
}

// Each folder in which files were swapped is synced once, after the files themselves.
TEST_F(SwapSafety, EachFolderIsSyncedOnceAfterItsSwaps) {
  fs::create_directory(dir / "d");
  for (const char* name : {"a", "b", "c", "d/e", "d/f"}) write_file(dir / name, "old");
  int syncs = 0;
  test::SystemCallHook hook([&](SysCall call, const char*) {
    syncs += call == SysCall::fsync;
    return 0;
  });
  ASSERT_TRUE(run({"a", "b", "c", "d/e", "d/f"}));
  EXPECT_EQ(syncs, 5 + 2);  // five new files, two folders
}

// Files are written and synced ahead of their swaps, and the syncs end in any order. The
// swaps, the report and the progress still follow the files' order, and a cancel before a
// file leaves it and every later one untouched while every earlier one is replaced.
TEST_F(SwapSafety, SyncsEndingOutOfOrderKeepTheFilesOrder) {
  std::vector<std::string> names;
  std::map<std::string, std::string> originals;
  for (const char* folder : {"x", "y", "z"}) {
    fs::create_directory(dir / folder);
    for (int n = 0; n < 30; ++n) {
      const std::string name = std::string(folder) + "/" + std::to_string(n);
      originals[name] = n % 3 == 1 ? "nothing to see" : "an old text " + name;
      write_file(dir / name, originals[name]);
      names.push_back(name);
    }
  }
  int syncs = 0;
  test::SystemCallHook hook([&](SysCall call, const char*) {
    // The syncs wait in a shuffled order (the hook is asked by one thread at a time).
    if (call == SysCall::fsync) ::usleep(static_cast<useconds_t>((++syncs * 7919) % 5 * 300));
    return 0;
  });
  struct Row {
    int cancel_before;  // the file before which the run is cancelled; -1: none
  } rows[] = {{-1}, {47}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cancel_before);
    context.on_check = [&](test::TestContext& c) {
      if (row.cancel_before >= 0 && c.checks == row.cancel_before + 2) c.cancel = true;  // SetBusy's own check, then one per file
    };
    log.clear();
    progress.calls.clear();
    context.checks = 0;
    run(names);
    std::vector<std::string> expected_report, report;
    std::vector<std::string> expected_progress{"show", "range 0 90"};
    const std::size_t reached = row.cancel_before < 0 ? names.size() : static_cast<std::size_t>(row.cancel_before);
    for (std::size_t i = 0; i < reached; ++i) {
      const bool matches = originals[names[i]] != "nothing to see";
      expected_report.push_back(p(names[i]) + (matches ? ": 1 replacements made" : ": 0 replacements made"));
      expected_progress.push_back("pos " + std::to_string(i + 1));
    }
    expected_progress.push_back("hide");
    for (const std::string& line : log.coloured_lines())
      if (line.find(dir.path().string()) != std::string::npos) report.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(report, expected_report);
    EXPECT_EQ(progress.calls, expected_progress);
    std::map<std::string, std::string> matching;
    for (const auto& [name, content] : originals)
      if (content != "nothing to see") matching[name] = content;
    const std::map<std::string, bool> replaced = check_files(matching);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (matching.count(names[i]) != 0) EXPECT_EQ(replaced.at(names[i]), i < reached) << names[i];
      else EXPECT_FALSE(fs::exists(dir / (names[i] + "-00"))) << names[i];
    }
    store.UndoLast();
    context.cancel = false;
    for (const auto& [name, content] : originals) EXPECT_EQ(read_file(dir / name), content);
  }
}

// The writes of .hidden run on a helper thread ahead of the swaps. Slow or failing, and
// with two folders sharing one list through a link (the same names in both), every backup
// is listed before it exists (or, where the list cannot be written, stays visible and the
// run goes on), names listed for a swap that failed are taken out again without taking
// out the other folder's, and the report is that of the files in order.
TEST_F(SwapSafety, SlowOrFailingHiddenListsKeepBackupsHiddenBeforeTheyExist) {
  struct Row {
    const char* what;
    int delay_us;     // each write of a .hidden waits this long first
    bool writable;    // whether the .hidden lists can be written at all
  } rows[] = {
      {"slow writes", 20000, true},
      {"writes that fail", 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* folder : {"x", "y", "z"}) fs::create_directory(dir / folder);
    write_file(dir / "shared.hidden", "kept\n");
    fs::create_symlink("../shared.hidden", dir / "x/.hidden");
    fs::create_symlink("../shared.hidden", dir / "y/.hidden");
    const std::vector<std::string> names = {"x/a", "x/b", "x/skip", "y/a", "y/b", "z/a", "z/b"};
    for (const std::string& name : names) write_file(dir / name, name == "x/skip" ? "nothing" : "an old " + name);
    std::vector<std::string> unlisted_at_swap;
    test::SystemCallHook hook([&](SysCall call, const char* path) {
      if (call == SysCall::replace_list) {
        ::usleep(static_cast<useconds_t>(row.delay_us));
        return row.writable ? 0 : EACCES;
      }
      if (call == SysCall::link_unnamed && !is_listed_hidden(test::widen(path))) unlisted_at_swap.push_back(path);
      // x/a cannot trade places with its backup: the name listed for it is left over.
      return call == SysCall::exchange && std::string(path) == p("x/a-00") ? EIO : 0;
    });
    log.clear();
    EXPECT_TRUE(run(names));

    std::vector<std::string> report;
    for (const std::string& line : log.coloured_lines())
      if (line.find(dir.path().string()) != std::string::npos) report.push_back(line);
    // Where the lists cannot be written, each folder's first backup says so in orange.
    const auto unhidden = [&](const char* folder) {
      return row.writable ? std::vector<std::string>{}
                          : std::vector<std::string>{"[1] " + p(folder) +
                                                     ": the backups in this folder could not be hidden: its .hidden "
                                                     "could not be written"};
    };
    std::vector<std::string> expected = {"[2] " + p("x/a") + ": " + p("x/a") + ": Input/output error",
                                         "[0] " + p("x/b") + ": 1 replacements made"};
    for (auto line : {unhidden("x"), {"[0] " + p("x/skip") + ": 0 replacements made",
                                      "[0] " + p("y/a") + ": 1 replacements made"},
                      unhidden("y"), {"[0] " + p("y/b") + ": 1 replacements made",
                                      "[0] " + p("z/a") + ": 1 replacements made"},
                      unhidden("z"), {"[0] " + p("z/b") + ": 1 replacements made"}})
      expected.insert(expected.end(), line.begin(), line.end());
    EXPECT_EQ(report, expected);
    const std::vector<std::string> backups = {"x/b-00", "y/a-00", "y/b-00", "z/a-00", "z/b-00"};
    for (const std::string& backup : backups) {
      EXPECT_EQ(get_file_attributes(dir.wide(backup))->hidden, row.writable) << backup;
      EXPECT_EQ(read_file(dir / backup), "an old " + backup.substr(0, 3)) << backup;
    }
    EXPECT_FALSE(fs::exists(dir / "x/a-00"));
    if (row.writable) {
      EXPECT_EQ(unlisted_at_swap, std::vector<std::string>{});
      std::string shared = read_file(dir / "shared.hidden");
      EXPECT_EQ(shared.substr(0, 5), "kept\n");
      std::vector<std::string> listed;
      for (std::size_t at = 5, end; (end = shared.find('\n', at)) != std::string::npos; at = end + 1)
        listed.push_back(shared.substr(at, end - at));
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, (std::vector<std::string>{"a-00", "b-00"}));  // y/a took the name x/a left
      EXPECT_EQ(read_file(dir / "z/.hidden"), "a-00\nb-00\n");
    } else {
      EXPECT_EQ(unlisted_at_swap.size(), backups.size() + 1);  // x/a's backup name too, before it failed
      EXPECT_EQ(read_file(dir / "shared.hidden"), "kept\n");
      EXPECT_FALSE(fs::exists(dir / "z/.hidden"));
    }
    EXPECT_EQ(temp_files(), std::vector<std::string>{});
    store.UndoLast();
    for (const std::string& name : names)
      EXPECT_EQ(read_file(dir / name), name == "x/skip" ? "nothing" : "an old " + name) << name;
    for (const char* folder : {"x", "y", "z"}) fs::remove_all(dir / folder);
  }
}

// When all eleven backup names exist, nothing is deleted to make room: not the user's own
// files, not backups an earlier session left, not those a run still holds. The file stays
// as it is, and the red line names the files no run owns.
TEST_F(SwapSafety, ElevenExistingNamesAreNeverDeletedToMakeRoom) {
  struct Row {
    const char* what;
    bool listed;     // the files are listed in .hidden
    int runs_first;  // runs made first, whose backups take the lowest names
  } rows[] = {
      {"the user's own files", false, 0},
      {"backups left by an earlier session", true, 0},
      {"three held backups and eight left by an earlier session", true, 3},
  };
  const auto name = [](int n) { return "a.txt-" + std::string(n < 10 ? "0" : "") + std::to_string(n); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir / "a.txt", "v0 old");
    for (int i = 0; i < row.runs_first; ++i)
      ASSERT_TRUE(run({"a.txt"}, L"v" + std::to_wstring(i), L"v" + std::to_wstring(i + 1)));
    std::vector<std::wstring> made;
    std::string blocking;
    for (int n = row.runs_first; n <= 10; ++n) {
      write_file(dir / name(n), "kept " + std::to_string(n));
      made.push_back(dir.wide(name(n)));
      blocking += (blocking.empty() ? "\"" : ", \"") + p(name(n)) + "\"";
    }
    if (row.listed) hide_files(made);
    const std::string before = read_file(dir / "a.txt");
    log.clear();
    EXPECT_FALSE(run({"a.txt"}, L"v" + std::to_wstring(row.runs_first), L"new"));
    EXPECT_EQ(read_file(dir / "a.txt"), before);
    for (int n = row.runs_first; n <= 10; ++n) EXPECT_EQ(read_file(dir / name(n)), "kept " + std::to_string(n));
    const auto lines = log.coloured_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[2] " + p("a.txt") + ": left as it is: its eleven backup names are all taken, and these files "
                        "no run of the undo history owns: " + blocking + " (move or delete them to replace this file)"),
              lines.end());
    for (int i = 0; i < row.runs_first; ++i) store.UndoLast();
    EXPECT_EQ(read_file(dir / "a.txt"), "v0 old");
    store.DeleteUndoFiles();
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
  }
}

// Ten runs, then a file made by hand under the next backup name, then an eleventh run: the
// oldest command goes first, its name is free again, and every run can still be undone.
TEST_F(SwapSafety, EleventhRunWithAHandMadeFileKeepsEveryUndo) {
  write_file(dir / "a.txt", "v0 old");
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(run({"a.txt"}, L"v" + std::to_wstring(i), L"v" + std::to_wstring(i + 1)));
  write_file(dir / "a.txt-10", "made by hand");
  ASSERT_TRUE(run({"a.txt"}, L"v10", L"v11"));
  EXPECT_EQ(read_file(dir / "a.txt-10"), "made by hand");
  store.UndoLast();
  EXPECT_EQ(read_file(dir / "a.txt"), "v10 old");
  for (int i = 0; i < 9; ++i) store.UndoLast();
  EXPECT_EQ(read_file(dir / "a.txt"), "v1 old");
  EXPECT_EQ(read_file(dir / "a.txt-10"), "made by hand");
}

// Nothing that starts a command runs inside another one.
TEST_F(SwapSafety, NoCommandStartsInsideAnother) {
  write_file(dir / "a.txt", "old");
  write_file(dir / "b.txt", "old");
  ASSERT_TRUE(run({"a.txt"}));
  ReplaceCommand other({dir.wide("a.txt")}, spec(L"new", L"newer"));
  context.on_check = [&](test::TestContext&) {
    EXPECT_FALSE(store.Run(std::make_unique<ReplaceCommand>(std::vector<std::wstring>{dir.wide("b.txt")},
                                                             spec(L"old", L"inner"))));
    store.DeleteUndoFiles();
    other.Undo(context);
  };
  ASSERT_TRUE(run({"b.txt"}));
  context.on_check = nullptr;
  EXPECT_EQ(read_file(dir / "b.txt"), "new");
  EXPECT_EQ(store.undo_count(), 2u);
  EXPECT_TRUE(fs::exists(dir / "a.txt-00"));
  const std::string text = test::narrow(log.text);
  EXPECT_EQ(text.find("inner"), std::string::npos);
  EXPECT_EQ(text.find("DELETE UNDO FILES"), std::string::npos);
  EXPECT_EQ(text.find("BEGIN UNDO"), std::string::npos);
}

// Extended attributes and the POSIX ACL of a file pass to its new version; an attribute
// the file system refuses is named in an orange line and the replacement goes ahead.
TEST_F(SwapSafety, ExtendedAttributesAndAclsAreKept) {
  write_file(dir / "a.txt", "old");
  const std::string path = p("a.txt");
  if (::setxattr(path.c_str(), "user.origin", "tested", 6, 0) != 0) GTEST_SKIP() << "no user attributes here";
  // user::rw-, user:65534:r--, group::r--, mask::r--, other::---
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, 65534}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  std::string acl(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(acl.data(), &version, 4);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs here";

  ASSERT_TRUE(run({"a.txt"}));
  char value[256];
  const ssize_t origin = ::getxattr(path.c_str(), "user.origin", value, sizeof value);
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(origin, 0))), "tested");
  const ssize_t copied = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(copied, 0))), acl);
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  write_file(dir / "b.txt", "old");
  ::setxattr(p("b.txt").c_str(), "user.origin", "tested", 6, 0);
  ::setxattr(p("b.txt").c_str(), "user.other", "x", 1, 0);
  log.clear();
  test::SystemCallHook hook([](SysCall call, const char* name) {
    return call == SysCall::set_attribute && std::string(name) == "user.origin" ? EPERM : 0;
  });
  ASSERT_TRUE(run({"b.txt"}));
  EXPECT_EQ(read_file(dir / "b.txt"), "new");
  EXPECT_EQ(::getxattr(p("b.txt").c_str(), "user.other", value, sizeof value), 1);
  const auto lines = log.coloured_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[1] " + p("b.txt") + ": the extended attribute user.origin could not be kept: Operation not permitted"),
            lines.end());
}

// Esc while the run waits for the disk at its end (here: for the listing of the last
// folder's backups in its .hidden): the files swapped already stay new, the next one and
// every one after it stay exactly as they were, with no name left listed for them, and the
// report ends as a cancel does.
TEST_F(SwapSafety, CancelWhileWaitingForTheDiskStopsBeforeTheNextSwap) {
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  const std::vector<std::string> names = {"a/1", "a/2", "b/3", "b/4", "b/5"};
  std::map<std::string, std::string> originals;
  for (const std::string& name : names) write_file(dir / name, originals[name] = "old " + name + "\n");

  std::mutex mutex;
  std::condition_variable released;
  bool holding = false, release = false;
  int lists = 0;
  test::SystemCallHook hook([](SysCall, const char*) { return 0; },
                           [&](SysCall call, const char*) {
                             if (call != SysCall::replace_list) return;
                             std::unique_lock<std::mutex> lock(mutex);
                             // The first write lists folder a's backups, the second folder b's.
                             if (++lists != 2) return;
                             holding = true;
                             released.wait(lock, [&] { return release; });
                           });
  context.on_check = [&](test::TestContext& c) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!holding) return;
    c.cancel = true;  // Esc, seen while the run waits for the disk
    release = true;
    released.notify_all();
  };

  EXPECT_TRUE(run(names));
  const auto replaced = check_files(originals);
  const std::map<std::string, bool> expected = {
      {"a/1", true}, {"a/2", true}, {"b/3", false}, {"b/4", false}, {"b/5", false}};
  EXPECT_EQ(replaced, expected);
  EXPECT_FALSE(fs::exists(dir / "b" / ".hidden"));
  const std::vector<std::string> report = {
      "[0] === BEGIN REPLACE COMMAND ===",
      "[0] " + p("a/1") + ": 1 replacements made",
      "[0] " + p("a/2") + ": 1 replacements made",
      "[1] ",
      "[1] Command interrupted!",
      "[0] Number of files searched: 5",
      "[0] Number of files modified: 2",
      "[0] Total changes made: 2",
      "[0] === END REPLACE COMMAND ===",
  };
  std::vector<std::string> lines = log.coloured_lines();
  lines.erase(lines.begin() + 1, std::find(lines.begin(), lines.end(), "[0] }") + 1);  // the settings
  EXPECT_EQ(lines, report);
  context.on_check = nullptr;
  store.UndoLast();
  for (const auto& [name, content] : originals) EXPECT_EQ(read_file(dir / name), content) << name;
}

}  // namespace
}  // namespace corvasta
