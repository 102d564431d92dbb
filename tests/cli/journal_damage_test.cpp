// Faults of the undo history met with real corvasta-cli processes over real files: a run
// whose record is missing, cut short or not understood (shown as damaged, never undone in
// part nor counted as undone, its backups still found by --delete-undo-files), names of
// backups gone left in .hidden, and the lines behind exit status 2 on standard error.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

struct Tree {
  TempDir dir;
  std::string top = (dir / "top").string();
  fs::path record = dir / "state-home/Orlend/Corvasta/undo-runs/run-1.txt";
  Tree() {
    fs::create_directories(dir / "top/sub");
    write_file(dir / "top/a.txt", "colour one\n");
    write_file(dir / "top/sub/c.txt", "colour three\n");
  }
  CliRun cli(const std::string& arguments) const { return run_cli("--color=never " + arguments, dir); }
};

// The record's lines up to and including the first backup line.
std::string up_to_first_backup(const std::string& record) {
  const auto backup = record.find("\nB ");
  return record.substr(0, record.find('\n', backup + 1) + 1);
}

TEST(DamagedRecord, IsShownRefusedAndItsKnownBackupsDeleted) {
  struct Damage {
    const char* name;
    void (*apply)(const fs::path& record);
    const char* why;
    bool first_backup_known;  // the record still names a.txt's backup
  } damages[] = {
      {"missing", [](const fs::path& record) { fs::remove(record); }, "it is missing", false},
      {"cut at a line boundary",
       [](const fs::path& record) { write_file(record, up_to_first_backup(read_file(record))); },
       "it is cut short: the run's end is not in it", true},
      {"a line not understood",
       [](const fs::path& record) { write_file(record, up_to_first_backup(read_file(record)) + "Z what\n"); },
       "a line is not understood", true},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    Tree t;
    ASSERT_EQ(t.cli("-R -s colour -r hue " + quote(t.top)).status, 0);
    ASSERT_TRUE(fs::exists(t.record));
    damage.apply(t.record);

    const CliRun history = t.cli("--history");
    EXPECT_EQ(history.status, 2);
    const std::string shown = "damaged: its record " + t.record.string() + " cannot be used: " + damage.why +
                              "; it cannot be undone or redone";
    EXPECT_NE(history.out.find(shown), std::string::npos) << history.out;
    EXPECT_NE(history.err.find("corvasta-cli: "), std::string::npos);
    EXPECT_NE(history.err.find(shown), std::string::npos) << history.err;
    // --show has no diff to give, only the same line, and changes nothing either.
    const CliRun show = t.cli("--show");
    EXPECT_EQ(show.status, 2);
    EXPECT_EQ(show.out, "");
    EXPECT_EQ(show.err, history.err);

    // Nothing restored, nothing counted as undone.
    const CliRun undo = t.cli("--undo");
    EXPECT_EQ(undo.status, 2);
    EXPECT_NE(undo.err.find("cannot be used: " + std::string(damage.why)), std::string::npos) << undo.err;
    EXPECT_EQ(read_file(t.dir / "top/a.txt"), "hue one\n");
    EXPECT_EQ(read_file(t.dir / "top/sub/c.txt"), "hue three\n");
    EXPECT_NE(t.cli("--history").out.find("not undone  damaged"), std::string::npos);
    EXPECT_EQ(t.cli("--redo").status, 1);

    // Only a backup whose identity the record gives is deleted; the others are named.
    const CliRun deleted = t.cli("--delete-undo-files");
    EXPECT_EQ(fs::exists(t.dir / "top/a.txt-00"), !damage.first_backup_known) << deleted.out;
    EXPECT_TRUE(fs::exists(t.dir / "top/sub/c.txt-00"));
    EXPECT_EQ(read_file(t.dir / "top/sub/c.txt-00"), "colour three\n");
    if (!damage.first_backup_known) {
      EXPECT_NE(deleted.out.find((t.dir / "top/a.txt-00").string() + ": left as it is: listed as hidden and named "
                                                                       "like a backup, but no record"),
                std::string::npos)
          << deleted.out;
    } else {
      EXPECT_NE(deleted.out.find((t.dir / "top/a.txt-00").string() + ": Deleted\n"), std::string::npos) << deleted.out;
      EXPECT_NE(deleted.out.find((t.dir / "top/sub/c.txt-00").string() + ": left as it is: listed as hidden and "
                                                                           "named like a backup, but no record"),
                std::string::npos)
          << deleted.out;
    }
    EXPECT_EQ(t.cli("--history").status, 0);  // forgotten: "no Replace All is recorded"
  }
}

// Backups deleted by hand leave their names in .hidden, where they would hide a later file
// of the user's of that name: the next Replace All or Undo in the folder takes them out.
TEST(StaleHiddenNames, GoAtTheNextCommandInTheFolder) {
  struct Next {
    const char* name;
    const char* arguments;  // after the folder's runs
  } nexts[] = {
      {"a Replace All", "-s colour -r hue -i b.txt"},
      {"an Undo", "--undo"},
  };
  for (const Next& next : nexts) {
    SCOPED_TRACE(next.name);
    Tree t;
    write_file(t.dir / "top/b.txt", "colour two\n");
    ASSERT_EQ(t.cli("-s one -r 1 -i a.txt " + quote(t.top)).status, 0);
    ASSERT_EQ(t.cli("-s 1 -r first -i a.txt " + quote(t.top)).status, 0);
    fs::remove(t.dir / "top/a.txt-00");  // by hand
    const std::string arguments = next.arguments;
    const bool undo = arguments == "--undo";
    EXPECT_EQ(t.cli(undo ? arguments : arguments + " " + quote(t.top)).status, 0);
    const std::string hidden = fs::exists(t.dir / "top/.hidden") ? read_file(t.dir / "top/.hidden") : "";
    EXPECT_EQ(hidden.find("a.txt-00"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("a.txt-01") != std::string::npos, !undo) << hidden;  // the Undo restored it
  }
}

// Each line that explains an exit status of 2 also goes to standard error, whole, while
// standard output keeps the report as it was.
TEST(ExitStatusTwo, ExplainedOnStandardError) {
  struct Case {
    const char* name;
    void (*before)(Tree& t);  // after a run over top
    const char* arguments;
    std::string (*line)(const Tree& t);
  } cases[] = {
      {"an undo refusing a changed file", [](Tree& t) { write_file(t.dir / "top/a.txt", "edited\n"); }, "--undo",
       [](const Tree& t) {
         return t.top + "/a.txt: changed since the Replace All, not restored; the backup stays: \"" + t.top +
                "/a.txt-00\"";
       }},
      {"a redo after its folder was renamed",
       [](Tree& t) {
         ASSERT_EQ(t.cli("--undo").status, 0);
         fs::rename(t.dir / "top", t.dir / "moved");
       },
       "--redo", [](const Tree& t) { return t.top + "/a.txt: "; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    ASSERT_EQ(t.cli("-R -s colour -r hue " + quote(t.top)).status, 0);
    c.before(t);
    const CliRun run = t.cli(c.arguments);
    EXPECT_EQ(run.status, 2) << run.out;
    const std::string line = c.line(t);
    const auto in_out = run.out.find(line);
    ASSERT_NE(in_out, std::string::npos) << run.out;
    const std::string whole = run.out.substr(in_out, run.out.find('\n', in_out) - in_out);
    EXPECT_NE(run.err.find("corvasta-cli: " + whole + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("corvasta-cli: "), std::string::npos) << run.out;  // the report as it was
  }
  // With both streams on one file (2>&1), each line appears once.
  Tree t;
  ASSERT_EQ(t.cli("-R -s colour -r hue " + quote(t.top)).status, 0);
  write_file(t.dir / "top/a.txt", "edited\n");
  FILE* pipe = ::popen((test::run_cli_command("--color=never --undo", t.dir) + " 2>&1").c_str(), "r");
  std::string together;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) together.append(buffer, n);
  EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 2);
  EXPECT_NE(together.find("a.txt: changed since the Replace All"), std::string::npos) << together;
  EXPECT_EQ(together.find("corvasta-cli: "), std::string::npos) << together;
}

}  // namespace
}  // namespace corvasta
