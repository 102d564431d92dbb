// What the undo journal keeps when a run does not end normally, and from a journal of the
// first format: real corvasta-cli processes, each test with its own state folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "support/cli_process.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using namespace test;

fs::path journal_folder(const TempDir& dir) { return dir / "state-home/Orlend/Corvasta"; }

// How many backups the runs being recorded have made so far, by their records.
std::size_t backups_recorded(const TempDir& dir) {
  std::size_t count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(journal_folder(dir) / "undo-runs", error)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) count += line.rfind("B ", 0) == 0;
  }
  return count;
}

// Every name a folder's .hidden lists has a file: no stale name is left.
void expect_no_stale_hidden_names(const fs::path& top) {
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (entry.path().filename() != ".hidden") continue;
    std::ifstream in(entry.path());
    std::string name;
    while (std::getline(in, name))
      EXPECT_TRUE(fs::exists(entry.path().parent_path() / name)) << entry.path() << ": " << name;
  }
}

// corvasta-cli stopped halfway through a tree, by SIGKILL or by two Ctrl+C (the second ends
// it at once): the files it changed are the run's, --undo restores exactly those, and no
// backup or .hidden name is left behind.
class RunStoppedHalfway : public testing::TestWithParam<std::vector<int>> {};

TEST_P(RunStoppedHalfway, IsUndoneExactly) {
  TempDir dir;
  const fs::path top = dir / "tree";
  constexpr int folders = 60, files_per_folder = 100;
  for (int f = 0; f < folders; ++f) {
    fs::create_directories(top / ("d" + std::to_string(f)));
    for (int i = 0; i < files_per_folder; ++i)
      write_file(top / ("d" + std::to_string(f)) / ("f" + std::to_string(i) + ".txt"), "old text " + std::to_string(i));
  }
  const pid_t child = test::start_cli("-R -s old -r new " + quote(top.string()), dir);
  ASSERT_GE(child, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (backups_recorded(dir) < 300 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  for (int signal : GetParam()) {
    ::kill(child, signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // two signals, not one pending
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A second Ctrl+C may come after the first has already ended the run (recorded in full):
  // either way only the files changed so far are the run's.
  if (GetParam().front() == SIGKILL) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
  }
  std::set<fs::path> changed;
  for (const auto& entry : fs::recursive_directory_iterator(top))
    if (entry.path().extension() == ".txt" && read_file(entry.path()).rfind("new", 0) == 0) changed.insert(entry.path());
  ASSERT_GE(changed.size(), 300u);
  ASSERT_LT(changed.size(), static_cast<std::size_t>(folders * files_per_folder));

  const CliRun history = run_cli("--history", dir);
  EXPECT_NE(history.out.find("  " + std::to_string(changed.size()) + " files changed  not undone  " +
                             std::to_string(changed.size()) + " backups kept\n"),
            std::string::npos)
      << history.out << history.err;
  expect_no_stale_hidden_names(top);

  const CliRun undo = run_cli("--color=never --undo", dir);
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.out.find("Total files restored: " + std::to_string(changed.size()) + "\n"), std::string::npos)
      << undo.out.substr(undo.out.size() > 2000 ? undo.out.size() - 2000 : 0);
  std::size_t restored_lines = 0;
  for (std::size_t at = undo.out.find(": restored\n"); at != std::string::npos; at = undo.out.find(": restored\n", at + 1))
    ++restored_lines;
  EXPECT_EQ(restored_lines, changed.size());
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".txt-"), std::string::npos) << "a backup is left: " << entry.path();
    if (entry.path().extension() == ".txt") {
      EXPECT_EQ(read_file(entry.path()).rfind("old text ", 0), 0u) << entry.path();
    }
  }
  expect_no_stale_hidden_names(top);
}

INSTANTIATE_TEST_SUITE_P(UndoJournalKept, RunStoppedHalfway,
                         testing::Values(std::vector<int>{SIGKILL}, std::vector<int>{SIGINT, SIGINT}));

// A journal of the first format (every run whole in one file) is converted once, with no run
// lost: its run is undone byte for byte, and its undone run can be redone.
TEST(UndoJournalKept, OldJournalIsConvertedOnce) {
  TempDir dir;
  const fs::path a = dir / "notes/a.txt", b = dir / "notes/b.txt";
  fs::create_directories(a.parent_path());
  write_file(a, "new words");
  write_file(dir / "notes/a.txt-00", "old words");
  write_file(dir / "notes/.hidden", "a.txt-00\n");
  write_file(b, "old b");
  struct stat written {};
  ASSERT_EQ(::stat(a.c_str(), &written), 0);
  const auto spec = [](const char* pattern, const char* replacement) {
    return std::string("<Pattern>") + pattern + "</Pattern><Replacement>" + replacement +
           "</Replacement><Encoding>UTF-8</Encoding><RootFolder/><IncludeFilter>*</IncludeFilter>"
           "<ExcludeFilter/><Flags syntax=\"0\" match=\"0\" format=\"0\" words=\"0\" subfolders=\"0\"/>";
  };
  const std::string journal =
      "<UndoJournal application=\"Corvasta\" format=\"1\"><Undo><Run time=\"1765591502\" changed=\"1\">" +
      spec("old", "new") + "<File><Path>" + a.string() + "</Path><Target>" + a.string() + "</Target><Backup>" +
      a.string() + "-00</Backup><Written size=\"" + std::to_string(written.st_size) + "\" modified=\"" +
      std::to_string(written.st_mtim.tv_sec * 1000000000LL + written.st_mtim.tv_nsec) + "\" inode=\"" +
      std::to_string(written.st_ino) + "\"/></File><File><Path>" + b.string() +
      "</Path></File></Run></Undo><Redo><Run time=\"1765591400\" changed=\"1\">" + spec("b", "B") + "<File><Path>" +
      b.string() + "</Path></File></Run></Redo></UndoJournal>";
  fs::create_directories(journal_folder(dir));
  write_file(journal_folder(dir) / "undo-journal.xml", journal);

  const CliRun history = run_cli("--history", dir);
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_NE(history.out.find("\"b\" -> \"B\"  1 files changed  undone  0 backups kept\n"), std::string::npos)
      << history.out;
  EXPECT_NE(history.out.find("\"old\" -> \"new\"  1 files changed  not undone  1 backups kept\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(journal_folder(dir) / "undo-journal.xml"));
  EXPECT_EQ(read_file(journal_folder(dir) / "undo-journal.xml.converted"), journal);

  EXPECT_EQ(run_cli("--undo", dir).status, 0);
  EXPECT_EQ(read_file(a), "old words");
  EXPECT_FALSE(fs::exists(dir / "notes/a.txt-00"));
  // The converted runs stay: the older undone run is still there to be redone after this one.
  EXPECT_EQ(run_cli("--redo", dir).status, 0);
  EXPECT_EQ(read_file(a), "new words");
  EXPECT_EQ(run_cli("--undo", dir).status, 0);
  EXPECT_EQ(read_file(a), "old words");
}

}  // namespace
}  // namespace corvasta
