// A seeded random walk through runs, undos, redos, Delete Undo Files, hand edits of files
// and backups and killed runs, with real corvasta-cli processes, checked against a model:
// no content the user could need is lost, every exit status agrees with the report, and
// each step the model can foresee gives exactly the bytes foreseen.
//
// Short by default. CORVASTA_RANDOM_STEPS sets the steps per seed, CORVASTA_RANDOM_SEEDS
// how many seeds (from CORVASTA_RANDOM_SEED, default 1); a failure names its seed and step.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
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

int setting(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

const std::vector<std::string> file_names = {"a", "b", "c"};

// One run the model knows: each file it changed, with its content before and after.
struct Known {
  bool exact = true;  // nothing the model cannot follow happened since
  int number = 0;     // the replacement is "v" and this number
  std::string include;
  std::map<std::string, std::pair<std::string, std::string>> files;
};

std::string replaced(const std::string& text, int number) {
  static const std::regex version("v[0-9]+");
  return std::regex_replace(text, version, "v" + std::to_string(number));
}

class Walk {
 public:
  Walk(const fs::path& base, unsigned seed) : dir_(base), random_(seed) {
    fs::create_directories(d());
    fs::create_directories(big());
    for (const std::string& name : file_names) write_file(d() / name, "v0 " + name + "\n");
    for (int i = 0; i < 120; ++i) write_file(big() / ("f" + std::to_string(i)), std::string(400, 'x') + " v0\n");
  }

  // What the walk did, for its summary.
  struct Counts {
    int foreseen_undos = 0, foreseen_redos = 0, kills = 0;
  } counts;

  void step(int number) {
    step_ = number;
    const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
    if (pick < 38) return run(false);
    if (pick < 42) return run(true);
    if (pick < 60) return undo(false);
    if (pick < 64) return undo(true);
    if (pick < 74) return redo();
    if (pick < 77) return delete_undo_files();
    if (pick < 87) return edit_file();
    if (pick < 95) return edit_backup();
    if (pick < 97) return delete_backup();
    return kill_a_run();
  }

  // Every content written by hand into a backup is still in the folder, whatever happened.
  void check_nothing_needed_is_lost() const {
    std::multiset<std::string> contents;
    for (const auto& entry : fs::directory_iterator(d())) contents.insert(read_file(entry.path()));
    for (const std::string& needed : precious_)
      EXPECT_NE(contents.count(needed), 0u) << "lost: " << needed;
  }

 private:
  fs::path d() const { return dir_.path() / "d"; }
  fs::path big() const { return dir_.path() / "big"; }
  CliRun cli(const std::string& arguments) {
    CliRun run = run_cli("--color=never " + arguments, dir_);
    if (trace_) std::fprintf(stderr, "step %d: %s -> %d\n%s%s", step_, arguments.c_str(), run.status, run.out.c_str(), run.err.c_str());
    return run;
  }
  std::map<std::string, std::string> disk() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : file_names) files[name] = read_file(d() / name);
    return files;
  }
  void forget_exactness() {
    for (Known& known : undo_) known.exact = false;
    for (Known& known : redo_) known.exact = false;
  }

  // The exit status agrees with the report: 2 exactly when a red line was also written to
  // standard error; 1 and 0 with nothing there but the notes of waiting or of nothing to do.
  static void check_status(const CliRun& run) {
    std::string err;
    std::size_t start = 0;
    for (std::size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = run.err.substr(start, end - start);
      if (line.find("waiting for another corvasta-cli") == std::string::npos &&
          line.find("there is nothing to") == std::string::npos)
        err += line + "\n";
    }
    EXPECT_EQ(run.status == 2, !err.empty()) << run.status << "\n" << run.out << run.err;
    EXPECT_TRUE(run.status >= 0 && run.status <= 2) << run.status;
  }

  // The model's lists follow the journal's as --history tells them.
  void follow_history() {
    const CliRun history = cli("--history");
    std::size_t undone = 0, not_undone = 0;
    for (std::size_t at = 0; (at = history.out.find("  not undone  ", at)) != std::string::npos; ++at) ++not_undone;
    for (std::size_t at = 0; (at = history.out.find("  undone  ", at)) != std::string::npos; ++at) ++undone;
    EXPECT_EQ(history.status, 0) << history.out << history.err;  // no record is damaged
    while (undo_.size() > not_undone) undo_.pop_front(), forget_exactness();
    while (undo_.size() < not_undone) undo_.push_back(Known{.exact = false, .number = 0, .include = {}, .files = {}}), forget_exactness();
    while (redo_.size() > undone) redo_.pop_front(), forget_exactness();
    while (redo_.size() < undone) redo_.push_back(Known{.exact = false, .number = 0, .include = {}, .files = {}}), forget_exactness();
  }

  // Replaces over the files the include names, as a run or a redo; the report tells which
  // files it replaced, and each must hold exactly what the model foresaw.
  void replace_and_check(const CliRun& run, const std::map<std::string, std::string>& before, Known known,
                         bool as_redo) {
    check_status(run);
    const bool all = known.include == "?";
    for (const std::string& name : file_names) {
      const bool searched = all || known.include == name;
      const bool made = run.out.find((d() / name).string() + ": ") != std::string::npos &&
                        run.out.find((d() / name).string() + ": 1 replacements made\n") != std::string::npos;
      const std::string now = read_file(d() / name);
      if (made) {
        EXPECT_TRUE(searched) << name;
        EXPECT_EQ(now, replaced(before.at(name), known.number)) << name;
        known.files[name] = {before.at(name), now};
      } else {
        EXPECT_EQ(now, before.at(name)) << name << "\n" << run.out;
      }
    }
    const bool changed = !known.files.empty();
    EXPECT_EQ(run.status == 1, !changed && run.err.empty()) << run.out << run.err;
    const bool evicted = run.out.find("WARNING: Deleted oldest backups for undo!") != std::string::npos;
    if (!as_redo) {
      EXPECT_EQ(evicted, changed && undo_.size() == 10) << run.out;
    }
    if (!changed) return follow_history();
    if (undo_.size() == 10) undo_.pop_front();
    undo_.push_back(std::move(known));
    if (!as_redo) redo_.clear();
    follow_history();
  }

  void run(bool without_match) {
    const std::map<std::string, std::string> before = disk();
    if (without_match) {
      const std::size_t undoable = undo_.size();
      const CliRun run = cli("-s nomatch " + quote(d().string()));
      check_status(run);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(disk(), before);
      follow_history();
      EXPECT_EQ(undo_.size(), undoable);
      return;
    }
    Known known;
    known.number = ++versions_;
    const int which = std::uniform_int_distribution<int>(0, 3)(random_);
    known.include = which == 3 ? "?" : file_names[static_cast<std::size_t>(which)];
    const CliRun run = cli("-x -s 'v[0-9]+' -r v" + std::to_string(known.number) + " -i " + quote(known.include) +
                           " " + quote(d().string()));
    replace_and_check(run, before, std::move(known), false);
  }

  void undo(bool force) {
    const std::map<std::string, std::string> before = disk();
    const bool foreseen = !undo_.empty() && undo_.back().exact;
    const CliRun run = cli(force ? "--undo --force" : "--undo");
    check_status(run);
    if (undo_.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(disk(), before);
      return follow_history();
    }
    if (!foreseen) return follow_history();
    ++counts.foreseen_undos;
    Known known = std::move(undo_.back());
    undo_.pop_back();
    bool kept_any = false;
    for (auto it = known.files.begin(); it != known.files.end();) {
      const auto& [name, contents] = *it;
      const bool restore = force || before.at(name) == contents.second;
      EXPECT_EQ(read_file(d() / name), restore ? contents.first : before.at(name)) << name << "\n" << run.out;
      if (restore) {
        it = known.files.erase(it);
      } else {
        kept_any = true;
        ++it;
      }
    }
    EXPECT_EQ(run.status, kept_any ? 2 : 0) << run.out << run.err;
    if (kept_any) {
      undo_.push_back(std::move(known));  // the rest waits for a forced Undo
    } else {
      known.files.clear();
      redo_.push_back(std::move(known));
    }
    follow_history();
  }

  void redo() {
    const std::map<std::string, std::string> before = disk();
    const bool foreseen = !redo_.empty() && redo_.back().exact;
    const CliRun run = cli("--redo");
    check_status(run);
    if (redo_.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(disk(), before);
      return follow_history();
    }
    if (!foreseen) return follow_history();
    ++counts.foreseen_redos;
    Known known = std::move(redo_.back());
    redo_.pop_back();
    known.files.clear();
    replace_and_check(run, before, std::move(known), true);
  }

  void delete_undo_files() {
    const std::map<std::string, std::string> before = disk();
    const CliRun run = cli("--delete-undo-files");
    check_status(run);
    EXPECT_EQ(disk(), before);
    undo_.clear();
    redo_.clear();
    follow_history();
  }

  void edit_file() {
    const std::string& name = file_names[std::uniform_int_distribution<std::size_t>(0, 2)(random_)];
    write_file(d() / name, read_file(d() / name) + "edit " + std::to_string(step_) + "\n");
  }

  std::vector<fs::path> backups() const {
    static const std::regex backup_name("[abc]-[0-9][0-9]");
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(d()))
      if (std::regex_match(entry.path().filename().string(), backup_name)) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }

  // An edited backup is what the user made of it: it must never be lost.
  void edit_backup() {
    const std::vector<fs::path> found = backups();
    if (found.empty()) return;
    const fs::path& backup = found[std::uniform_int_distribution<std::size_t>(0, found.size() - 1)(random_)];
    const std::string old = read_file(backup);
    const std::string content = old + "backup edit " + std::to_string(step_) + "\n";
    precious_.erase(old);  // edited again: the user's newer text is what counts
    write_file(backup, content);
    if (trace_) std::fprintf(stderr, "step %d: edited %s\n", step_, backup.c_str());
    precious_.insert(content);
    forget_exactness();
  }

  void delete_backup() {
    const std::vector<fs::path> found = backups();
    if (found.empty()) return;
    const fs::path& backup = found[std::uniform_int_distribution<std::size_t>(0, found.size() - 1)(random_)];
    precious_.erase(read_file(backup));  // the user's own choice
    fs::remove(backup);
    forget_exactness();
  }

  // A run over the big folder killed at a random moment: every file whole, old or new.
  void kill_a_run() {
    std::map<std::string, std::string> before;
    static const std::regex file_name("f[0-9]+");  // not the backups nor .hidden
    for (const auto& entry : fs::directory_iterator(big()))
      if (std::regex_match(entry.path().filename().string(), file_name))
        before[entry.path().string()] = read_file(entry.path());
    ++counts.kills;
    const pid_t pid = test::start_cli("--color=never -x -s 'v[0-9]+' -r v" + std::to_string(++versions_) + " " +
                                          quote(big().string()),
                                      dir_);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(random_));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    forget_exactness();
    for (const auto& [path, content] : before) {
      const std::string now = read_file(path);
      EXPECT_TRUE(now == content || now == replaced(content, versions_)) << path;
    }
    follow_history();
  }

  TempDir dir_;
  bool trace_ = setting("CORVASTA_RANDOM_TRACE", 0) != 0;  // every command and its output on standard error
  std::mt19937 random_;
  int step_ = 0;
  int versions_ = 0;
  std::deque<Known> undo_, redo_;  // oldest first, as the journal keeps them
  std::set<std::string> precious_;
};

TEST(JournalRandomWalk, LosesNothingAndEveryStatusAgreesWithItsReport) {
  const int steps = setting("CORVASTA_RANDOM_STEPS", 60);
  const int seeds = setting("CORVASTA_RANDOM_SEEDS", 2);
  const unsigned first = static_cast<unsigned>(setting("CORVASTA_RANDOM_SEED", 1));
  // In memory where possible: what is checked is the order of the steps, not the disk.
  const fs::path memory = "/dev/shm";
  const fs::path base = ::access(memory.c_str(), W_OK) == 0 ? memory : fs::temp_directory_path();
  for (unsigned seed = first; seed < first + static_cast<unsigned>(seeds); ++seed) {
    Walk walk(base, seed);
    for (int step = 1; step <= steps; ++step) {
      SCOPED_TRACE("CORVASTA_RANDOM_SEED=" + std::to_string(seed) + " step " + std::to_string(step));
      walk.step(step);
      walk.check_nothing_needed_is_lost();
      if (::testing::Test::HasFailure()) return;
    }
    std::printf("seed %u: %d steps, %d undos and %d redos foreseen exactly, %d runs killed\n", seed, steps,
                walk.counts.foreseen_undos, walk.counts.foreseen_redos, walk.counts.kills);
  }
}

}  // namespace
}  // namespace corvasta
