#include "engine/replace_command.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <variant>

#include "config/app_settings.h"
#include "config/file_replace.h"
#include "engine/backup_listing.h"
#include "engine/file_metadata.h"
#include "engine/file_interrupted.h"
#include "engine/file_swap.h"
#include "engine/format_validation.h"
#include "engine/log_report.h"
#include "engine/match_walk.h"
#include "engine/replaced_text.h"
#include "engine/required_bytes.h"
#include "engine/run_record.h"
#include "engine/run_state.h"
#include "engine/sync_ahead.h"
#include "engine/temporary_files.h"
#include "files/exceptions.h"
#include "files/file_attributes.h"
#include "files/text_file_writer.h"
#include "files/text_loader.h"
#include "config/utf8_text.h"

namespace corvasta {
namespace {

// The temporary file of the file in progress: deleted if the file fails.
struct TempGuard {
  TemporaryFiles& temps;
  TextFileWriter& writer;
  bool armed = true;
  ~TempGuard() {
    if (!armed) return;
    writer.Abandon();
    temps.discard();
  }
};

// The backup names that the commands alive now hold, with how many hold each: the index
// through which a new backup name is checked, whatever the history holds. Never destroyed,
// like the commands' own set below.
std::unordered_map<std::wstring, std::uint32_t>& held_names() {
  static auto* names = new std::unordered_map<std::wstring, std::uint32_t>;
  return *names;
}
void hold_name(const std::wstring& name) { ++held_names()[name]; }
void release_name(const std::wstring& name) {
  const auto found = held_names().find(name);
  if (found != held_names().end() && --found->second == 0) held_names().erase(found);
}

// The files a run has replaced, by device and inode. A file reached again under another
// name (a symbolic link and its target) must not be replaced twice: its second backup
// would be put back over the first by Undo, and the original would be lost.
class ReplacedFiles {
 public:
  bool contains(const mapfile_platform::opened_file& file) const {
    return files_.count(Identity{file.device, file.inode}) != 0;
  }
  // Whether the file now at path is one the run has replaced.
  bool holds(const std::wstring& path) const {
    struct stat info {};
    return !files_.empty() && ::stat(to_utf8(path).c_str(), &info) == 0 &&
           files_.count(Identity{info.st_dev, info.st_ino}) != 0;
  }
  // Records the file now at path (the new version, whichever name reaches it).
  void add(const std::wstring& path) {
    struct stat info {};
    if (::stat(to_utf8(path).c_str(), &info) == 0) files_.insert(Identity{info.st_dev, info.st_ino});
  }

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  std::set<Identity> files_;
};

void report_unchanged(LogSink& log, const std::wstring& path) {
  if ((settings().flags & option_bit::quiet_unchanged) == 0)
    log.Write(path + L": 0 replacements made", log_normal, true);
}

void report_lost_attributes(LogSink& log, const std::wstring& path, const std::vector<LostAttribute>& lost) {
  for (const LostAttribute& attribute : lost)
    log.Write(path + L": the extended attribute " + from_utf8(attribute.name) + L" could not be kept: " +
                  system_message(attribute.error),
              log_warning, true);
}

// What became of one file when it was read, searched and (with matches) written into its
// temporary file. Files are prepared ahead of the swaps, and the prepared file is put in
// place, or reported, later, strictly in the files' order.
struct PreparedFile {
  enum class Outcome {
    unchanged,    // no match, or replaced already under another name
    replaced,     // temp holds the new version, complete; synced ends its sync
    failed,       // message is the failure
    interrupted,  // the user cancelled inside it: it and every later file stay as they are
    stop,         // no temporary file could be made (message): no later file is processed
  };
  std::size_t index = 0;
  Outcome outcome = Outcome::unchanged;
  std::wstring message;
  std::uint64_t count = 0;
  TempFile temp;
  SyncAhead::Ticket synced;
  HelperThreads::Ticket listed;  // the listing of its backup's name ahead, once its folder is left
  std::vector<LostAttribute> lost;
  FileStamp read;  // the file as it was opened for reading
  std::size_t folders_left = 0;  // how many folders the run had left when it was prepared
};

// The run leaving a folder: the temporary file left there was deleted (or could not be),
// and the folder is synced if files were swapped in it.
struct FolderLeft {
  std::wstring folder;
  std::optional<TemporaryFiles::Leftover> leftover;
  SyncAhead::Ticket synced;  // started when the step is next in line
};

// Replace All in two stages on one thread. Each file is read, searched and written into a
// temporary file of its own (prepare), and the sync of that file starts on a helper
// thread at once; when the run leaves a folder, the backup names of its prepared files are
// listed in .hidden on another helper. The swap, the backup, the report line and the
// progress follow later (commit), in the files' order, once the sync and the listing have
// ended. Several files are prepared ahead while their syncs run together, which the file
// system commits in one go.
// Where the file system makes unnamed temporary files, only those exist ahead of their
// commit, so a crash leaves each file old or new with its backup and nothing named (where
// it does not, each named file is put in place before the next file is read, so a crash
// leaves at most one); a cancel between files commits what is prepared (the files before
// the point of cancel) and touches nothing after it. While the run waits for the disk
// (syncs, the writes of .hidden) it lets the window draw itself and take in a cancel every
// few tens of milliseconds; a cancel that comes then stops it before the next file not yet
// swapped, which is left as it is with every file after it.
class ReplaceRun {
 public:
  ReplaceRun(std::vector<FileEntry>& files, const SearchSpec& spec, const SearchExpression& expression,
             text_loader& loader, const RequiredBytes* prefilter, CommandContext& context,
             std::function<std::vector<std::wstring>(std::size_t)> upcoming, RunRecord* record)
      : files_(files),
        spec_(spec),
        expression_(expression),
        loader_(loader),
        writer_(spec.encoding),
        prefilter_(prefilter),
        walk_(spec, expression, prefilter != nullptr),
        context_(context),
        upcoming_(std::move(upcoming)),
        record_(record) {
    writer_.SetDirectUtf8(loader.converter.direct_utf8());
  }
  ~ReplaceRun() {
    for (Step& step : steps_)
      if (auto* file = std::get_if<PreparedFile>(&step)) {
        if (file->synced != nullptr) file->synced->wait();  // the helper still uses the descriptor
        abandon(*file);
      }
    if (swapped_in_folder_) sync_folder(committed_folder_);
  }
  ReplaceRun(const ReplaceRun&) = delete;
  ReplaceRun& operator=(const ReplaceRun&) = delete;

  // Runs over every file until the end, a cancel or a stop.
  void run();

  bool result = false;
  std::uint64_t modified = 0;
  std::uint64_t changes = 0;
  const std::vector<PreviewedFile>* previewed = nullptr;  // null or one for each file

 private:
  using Step = std::variant<PreparedFile, FolderLeft>;
  // Files prepared ahead of their commit, at most: each holds a temporary file open.
  static constexpr std::size_t files_ahead = 64;
  static constexpr std::size_t steps_ahead = 4096;

  PreparedFile prepare(std::size_t index);
  void prepare_into(PreparedFile& file);
  TempFile& temp_in(const std::wstring& folder);
  // Has temporary files made ahead where the file at next and the files after it are.
  void expect_temps(std::size_t next);
  void leave_folder();
  // Commits the steps that are ready; with wait, at least the first, waiting for it.
  void commit_ready(bool wait);
  bool ready(Step& step);
  // The helper work that step is still waiting for, if any: its sync, or the listing of its
  // backup name.
  HelperThreads::Ticket pending_work(Step& step);
  // Waits for the work of step, asking the context between short waits; a cancel asked
  // then stops the swaps.
  void await(Step& step);
  void commit(PreparedFile& file);
  void commit(FolderLeft& folder);
  void swap(PreparedFile& file, FileEntry& entry);
  std::vector<std::wstring> upcoming_names(const FileEntry& entry) const;
  void abandon(PreparedFile& file) { discard_temp_file(file.temp); }

  std::vector<FileEntry>& files_;
  const SearchSpec& spec_;
  const SearchExpression& expression_;
  text_loader& loader_;
  TextFileWriter writer_;  // one writer serves every file, like the loader
  const RequiredBytes* prefilter_;  // null when the fast paths are off
  MatchWalk walk_;
  CommandContext& context_;
  std::function<std::vector<std::wstring>(std::size_t)> upcoming_;  // backup names the next files would get
  RunRecord* record_;  // where each backup is recorded before its swap; may be null
  TemporaryFiles temps_;
  ReplacedFiles replaced_;
  BackupListing listing_;
  SyncAhead syncs_;
  std::deque<Step> steps_;
  std::size_t files_in_flight_ = 0;  // prepared files holding a temporary file
  std::size_t next_index_ = 0;       // the next file to prepare
  std::size_t folders_left_ = 0;     // folder steps made so far
  bool finished_ = false;            // a file ended the run (cancel inside it, or a stop)
  bool cancel_between_files_ = false;  // the cancel came between files: the prepared ones go in
  bool stop_swaps_ = false;            // a cancel came while waiting: no file is swapped any more
  // How long the run waits for the disk before it asks the context again.
  static constexpr std::chrono::milliseconds wait_slice{20};
  std::wstring committed_folder_;    // the folder of the swaps since the last folder step
  bool swapped_in_folder_ = false;
  std::set<std::wstring> unhidden_folders_;  // folders where a backup stayed visible
  // The originals this run turned into backups, by device and inode, as the swap left
  // them. A hard link to one of them still names it, and the swap moved its change time.
  std::map<std::pair<std::uint64_t, std::uint64_t>, FileStamp> moved_to_backups_;
  // Whether a file read as read is now as this run's own swap of another of its names left it.
  bool moved_by_run(const FileStamp& read, const FileStamp& now) const {
    const auto moved = moved_to_backups_.find({now.device, now.inode});
    return moved != moved_to_backups_.end() && moved->second == now && read.device == now.device &&
           looks_unchanged(read, now);
  }
  std::wstring expected_folder_;     // the folder of the next files, as listed
  std::size_t folder_end_ = 0;       // the first file after them
};

void ReplaceRun::run() {
  for (std::size_t i = 0; i < files_.size() && !finished_; ++i) {
    if (context_.CheckCancel()) {
      cancel_between_files_ = true;
      break;
    }
    next_index_ = i + 1;
    PreparedFile file = prepare(i);
    finished_ = file.outcome == PreparedFile::Outcome::interrupted || file.outcome == PreparedFile::Outcome::stop;
    if (file.outcome == PreparedFile::Outcome::replaced) ++files_in_flight_;
    // A named temporary file (where the file system makes no unnamed ones) would be left
    // behind by a crash: it is put in place before the next file is read, so that at most
    // one exists at a time.
    const bool named = file.outcome == PreparedFile::Outcome::replaced && file.temp.named();
    steps_.emplace_back(std::move(file));
    if (!finished_) expect_temps(i + 1);
    if (named)
      while (!steps_.empty()) commit_ready(true);
    commit_ready(files_in_flight_ >= files_ahead || steps_.size() >= steps_ahead);
  }
  leave_folder();
  while (!steps_.empty()) commit_ready(true);
  listing_.finish();
}

PreparedFile ReplaceRun::prepare(std::size_t index) {
  PreparedFile file;
  file.index = index;
  try {
    prepare_into(file);
  } catch (const FileInterrupted&) {
    file.outcome = PreparedFile::Outcome::interrupted;
  } catch (const errors::BaseException& error) {
    file.outcome = PreparedFile::Outcome::failed;
    file.message = error.message();
  } catch (const std::exception& error) {
    file.outcome = PreparedFile::Outcome::failed;
    file.message = from_utf8(error.what());
  }
  if (file.outcome != PreparedFile::Outcome::replaced) {
    abandon(file);
    std::wstring().swap(files_[index].target);  // only a file replaced needs it: a large run holds many
  }
  return file;
}

void ReplaceRun::prepare_into(PreparedFile& file) {
  FileEntry& entry = files_[file.index];
  loader_.open_source(entry.path);
  file.read = loader_.source_opened().stamp;
  const PreviewedFile* seen = previewed != nullptr ? &(*previewed)[file.index] : nullptr;
  if (seen != nullptr && seen->read && file.read != *seen->read) {
    loader_.close_source();
    file.outcome = PreparedFile::Outcome::failed;
    file.message = L"changed on disk since the preview; left as it is";
    return;
  }
  if (replaced_.contains(loader_.source_opened())) {
    loader_.close_source();  // replaced already under another name
    return;
  }
  // A file whose bytes prove that it holds no match is not decoded.
  const bool ruled_out =
      prefilter_ != nullptr && loader_.source_read_whole() && prefilter_->rules_out(loader_.source_bytes());
  if (ruled_out)
    loader_.close_source();
  else
    loader_.decode();
  entry.target = loader_.source_opened().through_link ? resolve_target(entry.path) : entry.path;

  TempFile& temp = temp_in(folder_of(entry.target));
  if (temp.fd < 0) {
    file.outcome = PreparedFile::Outcome::stop;
    file.message = file_error(temp.folder, temp.error).message();
    return;
  }
  if (ruled_out) {
    temps_.kept_for(entry.path);
    return;
  }
  TempGuard guard{temps_, writer_};
  const int writer_fd = ::fcntl(temp.fd, F_DUPFD_CLOEXEC, 0);
  if (writer_fd < 0) throw file_error(temp.shown_name(), errno);
  writer_.Attach(writer_fd, temp.shown_name());
  writer_.UseForm(loader_.form);

  static const std::vector<std::int64_t> none_kept;
  const std::uint64_t count = write_replaced(loader_, walk_, writer_, context_, seen ? seen->kept : none_kept);
  loader_.m_mapDst.close();
  loader_.close_source();

  if (count == 0) {
    writer_.Abandon();    // nothing was written
    guard.armed = false;  // the temporary file serves the next file of the folder
    temps_.kept_for(entry.path);
    return;
  }

  // The new file takes on the old one's owner, attributes and permissions, and is complete
  // on the disk before it replaces the original. Without the old permissions it would not
  // be the same file to its users: that is a failure of the file.
  FileDescriptor original(::open(to_utf8(entry.target).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (original.get() < 0) throw file_error(entry.path, errno);
  if (const int error = copy_metadata(original.get(), temp.fd, file.lost)) throw file_error(entry.path, error);
  writer_.Close(false);
  guard.armed = false;
  file.temp = temps_.take();
  file.synced = syncs_.sync_file(file.temp.fd);
  file.folders_left = folders_left_;
  file.count = count;
  file.outcome = PreparedFile::Outcome::replaced;
}

void ReplaceRun::expect_temps(std::size_t next) {
  if (next >= files_.size()) return temps_.expect(L"", L"");
  std::wstring folder = folder_of(files_[next].path);
  if (next >= folder_end_ || folder != expected_folder_) {
    folder_end_ = next + 1;
    while (folder_end_ < files_.size() && folder_of(files_[folder_end_].path) == folder) ++folder_end_;
    expected_folder_ = std::move(folder);
  }
  temps_.expect(expected_folder_, folder_end_ < files_.size() ? folder_of(files_[folder_end_].path) : L"");
}

TempFile& ReplaceRun::temp_in(const std::wstring& folder) {
  if (folder != temps_.folder()) leave_folder();
  return temps_.get(folder);
}

void ReplaceRun::leave_folder() {
  if (temps_.folder().empty()) return;
  // The backup names that the folder's prepared files will take are listed in one write,
  // while the run goes on with the next folder.
  std::vector<PreparedFile*> in_folder;
  std::vector<std::wstring> names;
  for (auto step = steps_.rbegin(); step != steps_.rend() && std::holds_alternative<PreparedFile>(*step); ++step) {
    PreparedFile& file = std::get<PreparedFile>(*step);
    if (file.outcome != PreparedFile::Outcome::replaced) continue;
    in_folder.push_back(&file);
    if (auto name = first_free_backup_name(files_[file.index].target)) names.push_back(std::move(*name));
  }
  std::reverse(names.begin(), names.end());
  if (record_ != nullptr) record_->listed(names);  // before .hidden lists them
  const HelperThreads::Ticket listed = listing_.list_ahead(std::move(names));
  for (PreparedFile* file : in_folder) file->listed = listed;
  steps_.emplace_back(FolderLeft{temps_.folder(), temps_.release(), nullptr});
  ++folders_left_;
}

void ReplaceRun::commit_ready(bool wait) {
  while (!steps_.empty() && (wait || ready(steps_.front()))) {
    if (wait) await(steps_.front());
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (auto* file = std::get_if<PreparedFile>(&step)) {
      if (file->outcome == PreparedFile::Outcome::replaced) --files_in_flight_;
      if (stop_swaps_)
        abandon(*file);  // left as it is, unreported; its sync is done, so the helper no longer uses it
      else
        commit(*file);
    } else {
      commit(std::get<FolderLeft>(step));
    }
    wait = stop_swaps_;  // once stopped, the rest only wait for their helpers, then go
  }
}

HelperThreads::Ticket ReplaceRun::pending_work(Step& step) {
  if (auto* file = std::get_if<PreparedFile>(&step)) {
    if (file->synced != nullptr && !file->synced->done()) return file->synced;
    if (file->listed != nullptr && !file->listed->done() && !stop_swaps_) return file->listed;
    return nullptr;
  }
  FolderLeft& folder = std::get<FolderLeft>(step);
  // Its swaps are all done when it is first in line: its sync can start.
  if (swapped_in_folder_ && folder.synced == nullptr) folder.synced = syncs_.sync_folder(committed_folder_);
  if (folder.synced != nullptr && !folder.synced->done()) return folder.synced;
  return nullptr;
}

void ReplaceRun::await(Step& step) {
  while (const HelperThreads::Ticket work = pending_work(step)) {
    if (work->wait_for(wait_slice)) continue;
    if (context_.CheckCancel() && !cancel_between_files_) stop_swaps_ = true;
  }
}

bool ReplaceRun::ready(Step& step) {
  // A new file waits until the run has left its folder too, and its backup name, listed
  // then in .hidden together with those of every other file of the folder that needs one,
  // is written there (a folder's sync starts once its swaps are all done).
  if (pending_work(step) != nullptr) return false;
  const auto* file = std::get_if<PreparedFile>(&step);
  return file == nullptr || file->synced == nullptr || folders_left_ > file->folders_left;
}

void ReplaceRun::commit(FolderLeft& folder) {
  LogSink& log = the_log();
  listing_.leave(folder.folder);
  if (folder.leftover) {
    log.Write(folder.leftover->user + L": ", log_normal, false);
    log.Write(file_error(folder.leftover->name, folder.leftover->error).message(), log_error, true);
  }
  if (!swapped_in_folder_) return;
  swapped_in_folder_ = false;
  const int error = folder.synced != nullptr ? folder.synced->wait() : sync_folder(committed_folder_);
  if (error != 0) log.Write(file_error(committed_folder_, error).message(), log_warning, true);
}

void ReplaceRun::commit(PreparedFile& file) {
  LogSink& log = the_log();
  FileEntry& entry = files_[file.index];
  switch (file.outcome) {
    case PreparedFile::Outcome::unchanged:
      report_unchanged(log, entry.path);
      break;
    case PreparedFile::Outcome::replaced:
      try {
        swap(file, entry);
      } catch (const errors::BaseException& error) {
        abandon(file);
        WriteFileFailure(log, entry.path, error.message());
        return;
      } catch (const std::exception& error) {
        abandon(file);
        WriteFileFailure(log, entry.path, from_utf8(error.what()));
        return;
      }
      break;
    case PreparedFile::Outcome::failed:
      WriteFileFailure(log, entry.path, file.message);
      return;
    case PreparedFile::Outcome::interrupted:
      // Its temporary file is gone and the file is as it was; the run ends as a cancel.
      WriteFileInterrupted(log, entry.path);
      return;
    case PreparedFile::Outcome::stop:
      log.Write(file.message, log_error, true);
      return;
  }
  progress_set_pos(static_cast<std::int32_t>(file.index + 1));
}

// The backup names that the files after entry in its folder will take: those of the files
// prepared already that need one and, while the run has not yet left the folder, those
// that the files not yet reached would get.
std::vector<std::wstring> ReplaceRun::upcoming_names(const FileEntry& entry) const {
  std::vector<std::wstring> names;
  const std::wstring folder = folder_of(entry.target);
  for (const Step& step : steps_) {
    if (std::holds_alternative<FolderLeft>(step)) return names;  // the run has left the folder
    const PreparedFile& next = std::get<PreparedFile>(step);
    const std::wstring& target = files_[next.index].target;
    if (next.outcome == PreparedFile::Outcome::replaced && folder_of(target) == folder)
      if (auto name = first_free_backup_name(target)) names.push_back(std::move(*name));
  }
  for (std::wstring& name : upcoming_(next_index_ - 1)) names.push_back(std::move(name));
  return names;
}

void ReplaceRun::swap(PreparedFile& file, FileEntry& entry) {
  LogSink& log = the_log();
  if (const int error = file.synced->wait()) throw file_error(file.temp.shown_name(), error);
  // Prepared before an earlier file reached the same file under another name and replaced
  // it: done already.
  if (replaced_.holds(entry.target)) {
    abandon(file);
    report_unchanged(log, entry.path);
    return;
  }
  // The file at the path must still be the one that was read, untouched: an edit saved
  // since, or another file renamed over it, would otherwise become the hidden backup and
  // vanish from view under the new version.
  const std::optional<FileStamp> now = stamp_of(entry.target);
  if (!now || (*now != file.read && !moved_by_run(file.read, *now))) {
    abandon(file);
    log.Write(entry.path + L": ", log_normal, false);
    log.Write(L"changed during Replace All; left as it is now", log_error, true);
    return;
  }
  entry.backup = MakeBackupName(entry.target, ReplaceCommand::backup_in_use);
  const std::function<std::vector<std::wstring>()> upcoming = [&] {
    std::vector<std::wstring> names = upcoming_names(entry);
    if (record_ != nullptr) record_->listed(names);
    return names;
  };
  if (record_ != nullptr) record_->listed({entry.backup});
  const bool hidden = listing_.before_swap(entry.backup, upcoming);
  // The run's record names the backup before it exists: the old version (which becomes the
  // backup, keeping its identity) and the new file, so that a run that never ends can be
  // undone up to here.
  entry.kept = now;
  entry.written = stamp_of(file.temp.fd);
  if (record_ != nullptr) record_->backup_made(file.index, entry);
  if (const auto failure = swap_in(file.temp, entry.target, entry.backup)) {
    if (record_ != nullptr) record_->forgotten(file.index);
    entry.backup.clear();
    entry.kept.reset();
    entry.written.reset();
    throw file_error(failure->name, failure->error);
  }
  hold_name(entry.backup);
  listing_.swapped(entry.backup);
  entry.kept = stamp_of(entry.backup);
  if (entry.kept) moved_to_backups_[{entry.kept->device, entry.kept->inode}] = *entry.kept;
  const std::wstring folder = folder_of(entry.target);
  committed_folder_ = folder;
  swapped_in_folder_ = true;
  abandon(file);  // spent: the descriptor is closed, and it has no temporary name left
  entry.written = stamp_of(entry.target);
  log.Write(entry.path + L": " + std::to_wstring(file.count) + L" replacements made", log_normal, true);
  report_lost_attributes(log, entry.path, file.lost);
  // Said once for each folder. The undo history still knows the backup, so that a later
  // run does not take it for a file of the user's.
  if (!hidden && unhidden_folders_.insert(folder).second)
    log.Write(folder + L": the backups in this folder could not be hidden: its " + hidden_list_file_name +
                  L" could not be written",
              log_warning, true);
  replaced_.add(entry.path);
  result = true;
  ++modified;
  changes += file.count;
}

// Takes the names of backups that are gone out of their folders' .hidden; a folder whose
// list cannot be written gets an orange line, since its stale name would later mark a
// file of the user's of that name as a backup.
void take_out_of_hidden_lists(LogSink& log, const std::vector<std::wstring>& gone) {
  std::map<std::wstring, std::vector<std::wstring>> by_folder;
  for (const std::wstring& backup : gone) by_folder[folder_of(backup)].push_back(backup);
  for (const auto& [folder, backups] : by_folder)
    if (!unhide_files(backups))
      log.Write(folder + L": the names of the backups removed could not be taken out of its " + hidden_list_file_name,
                log_warning, true);
}

// The commands alive now, which own the backups recorded in them. Never destroyed: the
// process-wide undo store destroys its commands at exit, after other statics may be gone.
std::set<ReplaceCommand*>& live_commands() {
  static auto* commands = new std::set<ReplaceCommand*>;
  return *commands;
}

// Whether the file replaced still holds what the run wrote. Its mode, owner or links may
// have changed since (that moves only its change time); a stamp read back from the journal
// has only the fields compared.
bool unchanged_since_run(const FileEntry& entry) {
  if (!entry.written) return false;
  const std::optional<FileStamp> now = stamp_of(entry.target);
  return now && looks_unchanged(*entry.written, *now);
}

}  // namespace

bool still_the_backup_made(const FileEntry& entry) {
  if (!entry.kept) return false;
  const std::optional<FileStamp> now = stamp_of(entry.backup);
  return now && now->device == entry.kept->device && looks_unchanged(*entry.kept, *now);
}

ReplaceCommand::ReplaceCommand(const std::vector<std::wstring>& paths, SearchSpec spec)
    : ReplaceCommand(std::vector<std::wstring>(paths), std::move(spec)) {}

ReplaceCommand::ReplaceCommand(std::vector<std::wstring>&& paths, SearchSpec spec) : spec_(std::move(spec)) {
  files_.reserve(paths.size());
  for (std::wstring& path : paths) files_.push_back(FileEntry{std::move(path), {}, {}, {}, {}});
  paths = {};
  live_commands().insert(this);
}

ReplaceCommand::ReplaceCommand(SearchSpec spec, std::time_t last_run, std::uint32_t files_changed,
                               std::uint32_t backups_kept, std::shared_ptr<RunRecord> record)
    : record_(std::move(record)),
      files_loaded_(false),
      backups_kept_(backups_kept),
      spec_(std::move(spec)),
      last_run_(last_run),
      files_changed_(files_changed),
      keep_changed_files_(true) {
  live_commands().insert(this);
}

ReplaceCommand::~ReplaceCommand() {
  live_commands().erase(this);
  release_recorded_names();
  for (const FileEntry& entry : files_)
    if (!entry.backup.empty()) release_name(entry.backup);
}

void ReplaceCommand::hold_backups() {
  for (const FileEntry& entry : files_)
    if (!entry.backup.empty()) hold_name(entry.backup);
}

void ReplaceCommand::forget_backup(std::size_t index) {
  FileEntry& entry = files_[index];
  if (entry.backup.empty()) return;
  release_name(entry.backup);
  if (record_) record_->forgotten(index);
  entry.backup.clear();
  entry.written.reset();
  entry.kept.reset();
}

KeptMatches ReplaceCommand::kept_matches() const {
  KeptMatches kept;
  for (std::size_t i = 0; i < previewed_.size(); ++i)
    if (!previewed_[i].kept.empty()) kept[i] = previewed_[i].kept;
  return kept;
}

// The previewed files of a run read back: no stamps (Undo has put back what the run
// replaced), only the matches it leaves as they are.
void ReplaceCommand::take_kept_matches(const KeptMatches& kept) {
  previewed_.clear();
  if (kept.empty()) return;
  previewed_.resize(files_.size());
  for (const auto& [index, starts] : kept)
    if (index < previewed_.size()) previewed_[index].kept = starts;
}

bool ReplaceCommand::load_files() {
  if (files_loaded_) return true;
  try {
    RunRecord::Contents contents = record_->read();
    files_ = std::move(contents.files);
    take_kept_matches(contents.kept_matches);
  } catch (const std::exception& error) {
    the_log().Write(L"The undo journal's record " + from_utf8(record_->path()) + L" cannot be used: " +
                        from_utf8(error.what()),
                    log_error, true);
    return false;
  }
  files_loaded_ = true;
  release_recorded_names();
  hold_backups();
  return true;
}

bool ReplaceCommand::hold_recorded_names() {
  if (files_loaded_ || recorded_names_held_) return true;
  try {
    recorded_names_ = record_->backup_names();
  } catch (const std::exception&) {
    return false;
  }
  for (const std::wstring& name : recorded_names_) hold_name(name);
  recorded_names_held_ = true;
  return true;
}

void ReplaceCommand::release_recorded_names() {
  for (const std::wstring& name : recorded_names_) release_name(name);
  recorded_names_.clear();
  recorded_names_held_ = false;
}

void ReplaceCommand::Reload(std::vector<FileEntry> files, std::uint32_t files_changed, const KeptMatches& kept_matches) {
  for (const FileEntry& entry : files_)
    if (!entry.backup.empty()) release_name(entry.backup);
  files_ = std::move(files);
  take_kept_matches(kept_matches);
  files_loaded_ = true;
  files_changed_ = files_changed;
  release_recorded_names();
  hold_backups();
}

std::uint32_t ReplaceCommand::backups_kept() const {
  if (!files_loaded_) return backups_kept_;
  return static_cast<std::uint32_t>(
      std::count_if(files_.begin(), files_.end(), [](const FileEntry& e) { return !e.backup.empty(); }));
}

std::size_t ReplaceCommand::files_changed_since_run() const {
  return static_cast<std::size_t>(std::count_if(files_.begin(), files_.end(), [](const FileEntry& e) {
    return !e.backup.empty() && !unchanged_since_run(e);
  }));
}

bool ReplaceCommand::backup_in_use(const std::wstring& backup) {
  // Reached only when all eleven names of a file exist (or a file to search is named like
  // a backup): the backup names of the commands not read yet are read now, once, so that
  // none of their backups is taken for one that may go. A record that cannot be read keeps
  // every name.
  for (ReplaceCommand* command : live_commands())
    if (!command->hold_recorded_names()) return true;
  return held_names().count(backup) != 0;
}

bool ReplaceCommand::is_recorded_backup(const std::wstring& path) {
  const std::size_t n = path.size();
  const bool named_like_a_backup =
      n > 3 && path[n - 3] == L'-' && std::iswdigit(path[n - 2]) && std::iswdigit(path[n - 1]);
  return named_like_a_backup && backup_in_use(path);
}

std::vector<std::wstring> ReplaceCommand::upcoming_backup_names(std::size_t index) const {
  std::vector<std::wstring> names;
  const std::wstring folder = folder_of(files_[index].path);
  for (std::size_t i = index + 1; i < files_.size() && names.size() < upcoming_names_listed; ++i) {
    if (folder_of(files_[i].path) != folder) break;
    if (auto name = first_free_backup_name(files_[i].path)) names.push_back(std::move(*name));
  }
  return names;
}

ReplaceCommand::ReplaceCommand(std::vector<FileEntry> files, SearchSpec spec, std::time_t last_run,
                               std::uint32_t files_changed)
    : files_(std::move(files)), spec_(std::move(spec)), last_run_(last_run), files_changed_(files_changed) {
  live_commands().insert(this);
  hold_backups();
}

std::optional<SearchExpression> PrepareSearch(const SearchSpec& spec, text_loader& loader, LogSink& log) {
  try {
    converter::open_or_throw(loader.converter, spec.encoding);
  } catch (const converter::conversion_error& error) {
    log.Write(error.message(), log_error, true);
    return std::nullopt;
  }
  return CompileSearch(spec);
}

SearchExpression CompileSearch(const SearchSpec& spec) {
  SearchExpression expression;
  expression.Build(spec.pattern, spec.whole_words, spec.syntax_options);  // regex_error propagates
  if (const auto problem = validate_format(spec.replacement, spec.format_flags))
    throw std::invalid_argument(to_utf8(problem->text));  // the formatter would overflow the stack
  return expression;
}

bool ReplaceCommand::Execute(CommandContext& context) {
  LogSink& log = the_log();
  if (!load_files()) return false;
  log.ShowLog();
  log.Write(L"=== BEGIN REPLACE COMMAND ===", log_normal, true);
  WriteCommandHeader(log, spec_);

  last_run_ = std::time(nullptr);
  if (record_) record_->begin(files_, kept_matches());  // in the journal before the first swap
  bool result = false;
  std::uint64_t modified = 0, changes = 0;
  {
    RunState run(context, static_cast<std::int32_t>(files_.size()));
    text_loader loader;
    loader.decode_on_demand = fast_paths_;
    loader.converter.set_direct_utf8(fast_paths_);
    loader.granularity = view_granularity_;
    StopLoaderOnCancel(loader, context);
    if (std::optional<SearchExpression> prepared = PrepareSearch(spec_, loader, log)) {
      const SearchExpression& expression = *prepared;
      const RequiredBytes prefilter(expression.required_texts(), expression.required_ignores_case(),
                                    expression.regex(), loader.converter);
      ReplaceRun replace(files_, spec_, expression, loader, fast_paths_ ? &prefilter : nullptr, context,
                         [this](std::size_t index) { return upcoming_backup_names(index); }, record_.get());
      if (previewed_.size() == files_.size()) replace.previewed = &previewed_;
      replace.run();
      for (PreviewedFile& file : previewed_) file.read.reset();
      result = replace.result;
      modified = replace.modified;
      changes = replace.changes;
    }
    run.hide_progress();
    if (context.CheckCancel()) log.Write(L"\nCommand interrupted!", log_warning, true);
    WriteRunTotals(log, files_.size(), modified, changes);
    run.busy = false;
    context.SetBusy(false);
  }
  files_changed_ = static_cast<std::uint32_t>(modified);
  if (record_) {
    record_->ended();
    if (record_->failed())
      log.Write(from_utf8(record_->path()) + L": this Replace All could not be recorded for Undo in another start: " +
                    system_message(record_->error()),
                log_warning, true);
  }
  log.Write(L"=== END REPLACE COMMAND ===", log_normal, true);
  log.ScrollToEnd();
  return result;
}

void ReplaceCommand::Undo(CommandContext& context) {
  if (context.IsBusy()) return;  // never inside another command
  LogSink& log = the_log();
  left_files_ = false;
  if (!load_files()) {
    left_files_ = true;  // its record stays, for a later Undo once it can be read
    return;
  }
  log.ShowLog();
  log.Write(L"=== BEGIN UNDO COMMAND ===", log_normal, true);
  WriteCommandHeader(log, spec_);
  context.SetBusy(true);
  std::uint32_t restored = 0;
  std::vector<std::wstring> restored_backups;
  for (std::size_t index = 0; index < files_.size(); ++index) {
    FileEntry& entry = files_[index];
    if (context.CheckCancel()) break;
    if (entry.backup.empty()) continue;
    if (keep_changed_files_ && !unchanged_since_run(entry)) {
      log.Write(entry.path + L": changed since the Replace All, not restored; the backup stays: \"" + entry.backup +
                    L"\"",
                log_error, true);
      left_files_ = true;
      continue;
    }
    // A backup deleted, edited or replaced by hand since the run is not the old version:
    // putting it back would lose the file's content for something else.
    if (!still_the_backup_made(entry)) {
      log.Write(entry.path + L": not restored: its backup \"" + entry.backup +
                    L"\" was deleted or changed since the Replace All",
                log_error, true);
      forget_backup(index);
      continue;
    }
    // One rename puts the old version back and discards the current content.
    if (rename_file(entry.backup, entry.target) == 0) {
      restored_backups.push_back(entry.backup);
      log.Write(entry.path + L": restored", log_normal, true);
      ++restored;
    } else {
      log.Write(L"Failed to rename \"" + entry.backup + L"\" to \"" + entry.path + L"\"", log_error, true);
    }
    forget_backup(index);
  }
  take_out_of_hidden_lists(log, restored_backups);
  if (context.CheckCancel()) log.Write(L"Undo interrupted", log_warning, true);
  log.Write(L"Total files restored: " + std::to_wstring(restored), log_normal, true);
  context.SetBusy(false);
  log.Write(L"=== END UNDO COMMAND ===", log_normal, true);
  log.ScrollToEnd();
}

std::uint32_t ReplaceCommand::DeleteBackups(CommandContext& context, bool log_each) {
  std::uint32_t deleted = 0;
  if (!load_files()) return 0;
  std::vector<std::wstring> deleted_backups;
  for (std::size_t index = 0; index < files_.size(); ++index) {
    FileEntry& entry = files_[index];
    if (context.CheckCancel()) break;
    if (entry.backup.empty()) continue;
    if (log_each) the_log().Write(entry.backup + L": ", log_normal, false);
    // Another file now at the name (the folder made again, the backup edited) is left as
    // it is: it may be another run's only copy of a file.
    if (name_exists(entry.backup) && !still_the_backup_made(entry)) {
      if (!log_each) the_log().Write(entry.backup + L": ", log_warning, false);
      the_log().Write(L"left as it is: no longer the backup that its Replace All made", log_warning, true);
      const std::wstring name = entry.backup;
      forget_backup(index);
      // Unless another command holds it, it is the user's file now: no longer hidden, and
      // so never taken for a backup that may go to make room.
      if (!backup_in_use(name)) deleted_backups.push_back(name);
      continue;
    }
    if (const int error = delete_file(entry.backup)) {
      if (log_each) the_log().Write(system_message(error), log_error, true);
    } else {
      deleted_backups.push_back(entry.backup);
      if (log_each) the_log().Write(L"Deleted", log_normal, true);
      ++deleted;
    }
    forget_backup(index);
  }
  take_out_of_hidden_lists(the_log(), deleted_backups);  // and those left to the user
  return deleted;
}

}  // namespace corvasta
