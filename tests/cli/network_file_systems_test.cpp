// Replace All, Undo and Redo by real corvasta-cli processes on real network and FUSE file
// systems: sshfs through an SSH server of the test's own, bindfs, and the local disk for
// comparison. sshfs numbers inodes by path (a rename gives the file a new number) and keeps
// times in whole seconds, and has no unnamed temporary files; a run there must still be
// undone exactly, and an edit made after it still be refused.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/undo/undo_journal.h"
#include "engine/undo/undo_store.h"
#include "files/file_identity.h"
#include "support/cli_process.h"
#include "support/network_mounts.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::FuseMount;
using test::quote;
using test::read_file;
using test::SshServer;
using test::TempDir;
using test::write_file;

enum class Place { local_disk, bindfs, sshfs };

const char* name_of(Place place) {
  switch (place) {
    case Place::local_disk: return "local disk";
    case Place::bindfs: return "bindfs";
    case Place::sshfs: return "sshfs";
  }
  return "";
}

// The folder a test works in, on one place: root is where corvasta-cli sees it, stored the
// files where they are kept (the server's folder, bindfs's source; root itself on the
// local disk). The test's journal stays on the local disk unless it says otherwise.
class Workplace {
 public:
  Workplace(Place place, const TempDir& dir) : place_(place), dir_(dir) {
    stored = dir / "stored";
    fs::create_directories(stored);
    root = place == Place::local_disk ? stored : dir / "mnt";
    if (place == Place::local_disk) return;
    fs::create_directories(root);
    mount();
  }

  // Mounts again after the file system went away, with a new server if it went too.
  void remount() {
    mount_.reset();
    if (server_ && server_->processes().empty()) server_.reset();
    mount();
  }

  SshServer* server() { return server_.get(); }
  FuseMount& fuse() { return *mount_; }

  CliRun cli(const std::string& arguments, const std::string& environment = "") const {
    return test::run_cli("--color=never " + arguments, dir_, environment);
  }

  fs::path root;
  fs::path stored;

 private:
  void mount() {
    if (place_ == Place::bindfs) {
      mount_.emplace(FuseMount::bindfs(stored, root, dir_ / "bindfs.log"));
      return;
    }
    if (!server_) server_ = std::make_unique<SshServer>(dir_ / "ssh");
    mount_.emplace(FuseMount::sshfs(*server_, stored, root, dir_ / "sshfs.log"));
  }

  Place place_;
  const TempDir& dir_;
  std::unique_ptr<SshServer> server_;  // outlives the mount
  std::optional<FuseMount> mount_;
};

struct Looked {
  mode_t mode = 0;
  struct timespec modified {};
  bool operator==(const Looked& other) const {
    return mode == other.mode && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

Looked look(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return {info.st_mode & 07777, info.st_mtim};
}

void set_time(const fs::path& file, struct timespec time) {
  const struct timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Other bytes of the same size, written in the second of the file's modification time: its
// fraction of a second moves by a nanosecond where the file system keeps one (sshfs keeps the
// time as it was).
void edit_in_the_same_second(const fs::path& file) {
  const struct timespec before = look(file).modified;
  write_file(file, upper(read_file(file)));
  set_time(file, {before.tv_sec, (before.tv_nsec + 1) % 1000000000});
}

// Names under folder, as relative paths, that match pattern.
std::vector<std::string> names_like(const fs::path& folder, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex wanted(pattern);
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (std::regex_match(entry.path().filename().string(), wanted))
      found.push_back(fs::relative(entry.path(), folder).string());
  std::sort(found.begin(), found.end());
  return found;
}

// A small tree: two files with matches (one of them read-only to others, with an old time
// of its own), one without.
struct Tree {
  std::map<std::string, std::string> before = {
      {"top/a.txt", "colour fooBar42 one\nfooBar42 two\n"}, {"top/sub/b.txt", "fooBar42"}};
  std::map<std::string, Looked> looked;
  fs::path top;

  explicit Tree(const Workplace& place) : top(place.root / "top") {
    fs::create_directories(top / "sub");
    for (const auto& [name, text] : before) write_file(place.root / name, text);
    write_file(top / "c.txt", "no match\n");
    fs::permissions(top / "a.txt", fs::perms(0640));
    fs::permissions(top / "sub/b.txt", fs::perms(0604));
    set_time(top / "a.txt", {1580702706, 250000000});
    for (const auto& [name, text] : before) looked[name] = look(place.root / name);
  }
  static std::string after(const std::string& text) { return std::regex_replace(text, std::regex("fooBar42"), "bazQux7"); }
  // Every file holds its bytes from before the run (or after it), with its mode and time.
  void expect_as_before(const Workplace& place) const {
    for (const auto& [name, text] : before) {
      EXPECT_EQ(read_file(place.root / name), text) << name;
      EXPECT_TRUE(look(place.root / name) == looked.at(name)) << name;
      EXPECT_FALSE(fs::exists(place.root / (name + "-00"))) << name;
    }
  }
  void expect_replaced(const Workplace& place) const {
    for (const auto& [name, text] : before) {
      EXPECT_EQ(read_file(place.root / name), after(text)) << name;
      EXPECT_EQ(read_file(place.root / (name + "-00")), text) << name;
    }
  }
  std::string replace_arguments() const { return "-R -s fooBar42 -r bazQux7 " + quote(top.string()); }
};

constexpr Place every_place[] = {Place::local_disk, Place::bindfs, Place::sshfs};

// How many files of the newest run the window's Undo would ask about ("N files changed
// since this Replace All"), read from the test's journal as the window reads it.
std::size_t files_the_window_would_ask_about(const TempDir& dir) {
  UndoJournal journal((dir / "state-home/Orlend/Corvasta").string());
  journal.Lock();
  journal.Load(undo_store());
  std::size_t changed = 0;
  if (!undo_store().undo_list().empty()) {
    ReplaceCommand& newest = *undo_store().undo_list().back();
    EXPECT_TRUE(newest.load_files(false));
    changed = newest.files_changed_since_run();
  }
  undo_store().Adopt({}, {});
  return changed;
}

// Run, Undo, Redo and Undo again give back each file byte for byte with its mode and time;
// the run leaves no temporary file and lists its backups in .hidden. An edit after the run
// that keeps the size and lands in the same second is refused without --force and put back
// with it. The same on the local disk, bindfs and sshfs.
TEST(NetworkFileSystems, RunUndoRedoAndEditsAfterTheRun) {
  for (const Place place : every_place) {
    SCOPED_TRACE(name_of(place));
    if (place != Place::local_disk) CORVASTA_SKIP_WITHOUT_FUSE();
    TempDir dir;
    Workplace work(place, dir);
    const Tree tree(work);
    EXPECT_EQ(keeps_exact_stamps(test::widen(work.root.string())), place == Place::local_disk);

    const CliRun run = work.cli(tree.replace_arguments());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");  // no warning: every sync, attribute and .hidden went through
    tree.expect_replaced(work);
    EXPECT_EQ(read_file(tree.top / "c.txt"), "no match\n");
    EXPECT_EQ(read_file(work.stored / "top/.hidden"), "a.txt-00\n");
    EXPECT_EQ(read_file(work.stored / "top/sub/.hidden"), "b.txt-00\n");
    EXPECT_EQ(names_like(work.stored, "TMP.*"), std::vector<std::string>{});
    // Both backups still count as the run's, and the window's Undo asks nothing of such a run.
    EXPECT_NE(work.cli("--history").out.find("2 files changed  not undone  2 backups kept"), std::string::npos);
    EXPECT_EQ(files_the_window_would_ask_about(dir), 0u);

    for (const char* command : {"--undo", "--redo", "--undo"}) {
      SCOPED_TRACE(command);
      const CliRun step = work.cli(command);
      EXPECT_EQ(step.status, 0) << step.out << step.err;
      if (std::string(command) == "--undo") {
        EXPECT_NE(step.out.find("Total files restored: 2\n"), std::string::npos) << step.out;
        tree.expect_as_before(work);
        EXPECT_EQ(names_like(work.stored, "\\.hidden|.*-00"), std::vector<std::string>{});
      } else {
        tree.expect_replaced(work);
      }
    }

    ASSERT_EQ(work.cli("--redo").status, 0);
    edit_in_the_same_second(tree.top / "a.txt");
    const std::string edited = read_file(tree.top / "a.txt");
    EXPECT_EQ(files_the_window_would_ask_about(dir), 1u);
    const CliRun refused = work.cli("--undo");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.out.find(tree.top.string() + "/a.txt: changed since the Replace All, not restored; the backup "
                                                   "stays: \"" + tree.top.string() + "/a.txt-00\"\n"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("Total files restored: 1\n"), std::string::npos) << refused.out;
    EXPECT_EQ(read_file(tree.top / "a.txt"), edited);
    EXPECT_EQ(read_file(tree.top / "sub/b.txt"), "fooBar42");
    const CliRun forced = work.cli("--undo --force");
    EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
    tree.expect_as_before(work);
  }
}

// A record written before the hashes were kept (six fields on a backup line) is read and
// undone with the stamps it holds: on the local disk and bindfs they still tell the files
// apart. On sshfs they cannot: such a run is refused, its backups kept and nothing lost.
TEST(NetworkFileSystems, RunRecordedBeforeHashesIsUndoneWithItsStamps) {
  for (const Place place : every_place) {
    SCOPED_TRACE(name_of(place));
    if (place != Place::local_disk) CORVASTA_SKIP_WITHOUT_FUSE();
    TempDir dir;
    Workplace work(place, dir);
    const Tree tree(work);
    ASSERT_EQ(work.cli(tree.replace_arguments()).status, 0);
    const fs::path record = *fs::directory_iterator(dir / "state-home/Orlend/Corvasta/undo-runs");
    const std::string lines = read_file(record);
    const std::string before_hashes = std::regex_replace(lines, std::regex("(\nB [^\n]*)\t\\d+ \\d+\n"), "$1\n");
    ASSERT_NE(before_hashes, lines);
    write_file(record, before_hashes);

    const CliRun undo = work.cli("--undo");
    if (place == Place::sshfs) {
      EXPECT_EQ(undo.status, 2);
      EXPECT_NE(undo.out.find("Total files restored: 0\n"), std::string::npos) << undo.out;
      tree.expect_replaced(work);
      EXPECT_NE(work.cli("--history").out.find("not undone"), std::string::npos);
    } else {
      EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
      tree.expect_as_before(work);
    }
  }
}

// The undo journal itself on sshfs (XDG_STATE_HOME on the mount): two runs started
// together take its lock in turn, both are recorded, and both are undone.
TEST(NetworkFileSystems, JournalOnSshfsKeepsRunsStartedTogether) {
  CORVASTA_SKIP_WITHOUT_FUSE();
  TempDir dir;
  Workplace work(Place::sshfs, dir);
  const std::string state = "XDG_STATE_HOME=" + quote((work.root / "state").string());
  for (const char* folder : {"one", "two"}) {
    fs::create_directories(work.root / folder);
    for (int i = 0; i < 40; ++i) write_file(work.root / folder / ("f" + std::to_string(i) + ".txt"), "same text");
  }
  const std::string both =
      "(" + test::run_cli_command("-s same -r other " + quote((work.root / "one").string()), dir, state) +
      " >/dev/null & " + test::run_cli_command("-s text -r words " + quote((work.root / "two").string()), dir, state) +
      " >/dev/null & wait)";
  ASSERT_EQ(std::system(both.c_str()), 0);
  EXPECT_EQ(read_file(work.root / "one/f7.txt"), "other text");
  EXPECT_EQ(read_file(work.root / "two/f7.txt"), "same words");
  EXPECT_TRUE(fs::exists(work.stored / "state/Orlend/Corvasta/undo-history.xml"));
  const CliRun history = work.cli("--history", state);
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 2) << history.out;
  EXPECT_NE(history.out.find("40 files changed  not undone  40 backups kept"), std::string::npos) << history.out;
  for (int i = 0; i < 2; ++i) {
    const CliRun undo = work.cli("--undo", state);
    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  }
  for (const char* folder : {"one", "two"})
    for (int i = 0; i < 40; ++i) EXPECT_EQ(read_file(work.root / folder / ("f" + std::to_string(i) + ".txt")), "same text");
  EXPECT_EQ(names_like(work.stored, ".*-00|TMP.*|\\.hidden.*"), std::vector<std::string>{});
}

// The server, or sshfs, goes away in the middle of a run over 2,000 files, while the run
// waits for an answer of sshfs. The run ends with one line for each file, red for each
// that failed; on the server each file is replaced with its backup or exactly as it was,
// and once the mount is back Undo puts every file back.
TEST(NetworkFileSystems, ServerGoneInTheMiddleOfARunLosesNothing) {
  CORVASTA_SKIP_WITHOUT_FUSE();
  enum class Gone { server, sshfs };
  for (const Gone gone : {Gone::server, Gone::sshfs}) {
    SCOPED_TRACE(gone == Gone::server ? "ssh server killed" : "sshfs killed");
    TempDir dir;
    std::map<std::string, std::string> before;  // by name under the root
    for (int folder = 0; folder < 4; ++folder) {
      fs::create_directories(dir / "stored" / ("d" + std::to_string(folder)));
      for (int i = 0; i < 500; ++i) {
        const std::string name = "d" + std::to_string(folder) + "/f" + std::to_string(1000 + i) + ".txt";
        std::string text;
        for (int line = 0; line < 20; ++line) text += "line " + std::to_string(line) + " of fooBar42 " + name + "\n";
        write_file(dir / "stored" / name, text);
        before[name] = text;
      }
    }
    Workplace work(Place::sshfs, dir);

    // The report goes into a pipe that nobody reads at first: the run stops there in the
    // middle. The server (or sshfs) then stops answering, the report is read again, and
    // once the run waits for sshfs the server (or sshfs) is killed.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = test::start_cli("--color=never -R -s fooBar42 -r bazQux7 " + quote(work.root.string()), dir,
                                      report[1], (dir / "stderr.out").string());
    ::close(report[1]);
    test::wait_until_blocked_on_pipe(pid);
    if (gone == Gone::server)
      work.server()->signal_all(SIGSTOP);
    else
      work.fuse().process().signal(SIGSTOP);
    std::string out;
    std::thread reader([&] {
      char buffer[65536];
      for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    });
    test::wait_until_blocked_on_fuse(pid);
    if (gone == Gone::server)
      work.server()->kill();
    else
      work.fuse().process().signal(SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    reader.join();
    ::close(report[0]);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);

    // One line for each file: replaced, or red (copied to standard error).
    const std::string err = read_file(dir / "stderr.out");
    std::set<std::string> replaced, failed;
    for (const auto& [name, text] : before) {
      const std::string path = (work.root / name).string() + ": ";
      const bool made = out.find(path + "20 replacements made\n") != std::string::npos;
      const bool red = err.find("corvasta-cli: " + path) != std::string::npos;
      EXPECT_NE(made, red) << name;
      (made ? replaced : failed).insert(name);
    }
    EXPECT_FALSE(replaced.empty()) << out.substr(0, 3000) << "\n----\n" << err.substr(0, 3000);
    EXPECT_FALSE(failed.empty());

    // On the server: each file new with its backup, or as it was.
    for (const auto& [name, text] : before) {
      SCOPED_TRACE(name);
      const std::string now = read_file(work.stored / name);
      ASSERT_TRUE(now == text || now == Tree::after(text)) << now;
      if (now != text) {
        EXPECT_EQ(read_file(work.stored / (name + "-00")), text);
      }
      if (replaced.count(name) != 0) {
        EXPECT_EQ(now, Tree::after(text));
      }
    }
    // At most the named temporary file of the file in progress, and the one stepped aside.
    EXPECT_LE(names_like(work.stored, "TMP.*").size(), 2u);

    work.remount();
    const CliRun undo = work.cli("--undo");
    for (const std::string& name : replaced) EXPECT_EQ(read_file(work.root / name), before[name]) << name;
    // A file whose swap was cut short is left to --force (it holds its old bytes already).
    if (undo.status != 0) {
      EXPECT_NE(undo.out.find("changed since the Replace All"), std::string::npos) << undo.out;
      EXPECT_EQ(work.cli("--undo --force").status, 0);
    }
    for (const auto& [name, text] : before) EXPECT_EQ(read_file(work.stored / name), text) << name;
  }
}

}  // namespace
}  // namespace corvasta
