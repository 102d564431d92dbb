#include "engine/run/replace_run.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "config/file_replace.h"
#include "config/utf8_text.h"
#include "engine/run/backup_listing.h"
#include "engine/run/file_metadata.h"
#include "engine/run/file_swap.h"
#include "engine/run/log_report.h"
#include "engine/run/sync_ahead.h"
#include "engine/run/temporary_files.h"
#include "files/exceptions.h"
#include "files/file_attributes.h"
#include "files/text_file_writer.h"
#include "files/text_loader.h"

namespace corvasta {
namespace {

// The new text of a file written into its temporary file: the text that stays as it is is
// copied a view at a time.
class WrittenText : public ChangeSink {
 public:
  explicit WrittenText(TextFileWriter& writer) : writer_(writer) {}
  void Unchanged(wide_mapfile& text, std::int64_t from, std::int64_t to) override {
    while (from < to) {
      text.element(from);  // maps the view holding from (throws when it cannot)
      const std::int64_t chunk_end = std::min(to, text.view_end());
      writer_.Put(text.view_data() + (from - text.view_begin()), static_cast<std::size_t>(chunk_end - from));
      from = chunk_end;
    }
  }
  void Changed(std::int64_t, std::int64_t, std::wstring_view replacement) override {
    writer_.Put(replacement.data(), replacement.size());
  }

 private:
  TextFileWriter& writer_;
};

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

void report_unchanged(LogSink& log, const SearchSpec& spec, const std::wstring& path) {
  if (!spec.quiet_unchanged)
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
    binary,       // no text in any encoding: left alone
    replaced,     // temp holds the new version, complete; synced ends its sync
    failed,       // message is the failure
    interrupted,  // the user cancelled inside it: it and every later file stay as they are
    stop,         // no temporary file could be made (message): no later file is processed
  };
  std::size_t index = 0;
  Outcome outcome = Outcome::unchanged;
  std::wstring message;
  std::uint64_t count = 0;
  std::wstring shown_encoding;  // the report's name of its encoding, where it names one
  TempFile temp;
  SyncAhead::Ticket synced;
  HelperThreads::Ticket listed;  // the listing of its backup's name ahead, once its folder is left
  std::vector<LostAttribute> lost;
  FileStamp read;  // the file as it was opened for reading
  // The hashes of the bytes read (the backup to be) and written (the new file).
  std::optional<std::uint64_t> read_content;
  std::uint64_t written_content = 0;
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
  ReplaceRun(std::vector<FileEntry>& files, FileSearch& search, CommandContext& context, HeldBackupNames& held,
             BackupRecorder* record)
      : files_(files), search_(search), context_(context), held_(held), record_(record) {}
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
  std::uint64_t binary_files = 0;
  const std::vector<PreviewedFile>* previewed = nullptr;  // null or one for each file
  MakeRoom make_room;  // called before the first swap, then dropped

 private:
  using Step = std::variant<PreparedFile, FolderLeft>;
  // Files prepared ahead of their commit, at most: each holds a temporary file open.
  static constexpr std::size_t files_ahead = 64;
  static constexpr std::size_t steps_ahead = 4096;
  // How many names of following files the first backup of a folder lists with its own.
  static constexpr std::size_t upcoming_names_listed = 256;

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
  // The backup names that the files after index in its folder would get, as far as the
  // files not yet reached are concerned.
  std::vector<std::wstring> upcoming_backup_names(std::size_t index) const;
  static void report_no_backup_name(LogSink& log, const FileEntry& entry);
  void abandon(PreparedFile& file) { discard_temp_file(file.temp); }

  std::vector<FileEntry>& files_;
  FileSearch& search_;
  CommandContext& context_;
  HeldBackupNames& held_;  // the backup names of the command whose run this is
  BackupRecorder* record_;  // where each backup is recorded before its swap; may be null
  TemporaryFiles temps_;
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
  const FileStepEnd end = FileSearch::attempt([&] { prepare_into(file); });
  if (end.kind == FileStepEnd::Kind::interrupted) file.outcome = PreparedFile::Outcome::interrupted;
  if (end.kind == FileStepEnd::Kind::failed) {
    file.outcome = PreparedFile::Outcome::failed;
    file.message = end.message;
  }
  if (file.outcome != PreparedFile::Outcome::replaced) {
    abandon(file);
    std::wstring().swap(files_[index].target);  // only a file replaced needs it: a large run holds many
  }
  return file;
}

void ReplaceRun::prepare_into(PreparedFile& file) {
  FileEntry& entry = files_[file.index];
  text_loader& loader = search_.loader();
  TextFileWriter& writer = search_.writer();
  search_.open(entry.path);
  file.read = search_.opened().stamp;
  const PreviewedFile* seen = previewed != nullptr ? &(*previewed)[file.index] : nullptr;
  if (seen != nullptr && seen->read && file.read != *seen->read) {
    search_.close();
    file.outcome = PreparedFile::Outcome::failed;
    file.message = L"changed on disk since the preview; left as it is";
    return;
  }
  const FileSearch::Next next = search_.next();
  if (next == FileSearch::Next::changed_already || next == FileSearch::Next::binary) {
    search_.close();
    if (next == FileSearch::Next::binary) file.outcome = PreparedFile::Outcome::binary;
    return;
  }
  file.shown_encoding = search_.shown_file_encoding();
  if (search_.loader().automatic()) entry.encoding = search_.loader().file_encoding();
  const bool ruled_out = next == FileSearch::Next::ruled_out;
  if (ruled_out)
    search_.close();
  else
    search_.decode();
  entry.target = search_.opened().through_link ? resolve_target(entry.path) : entry.path;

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
  TempGuard guard{temps_, writer};
  const int writer_fd = ::fcntl(temp.fd, F_DUPFD_CLOEXEC, 0);
  if (writer_fd < 0) throw file_error(temp.shown_name(), errno);
  writer.Attach(writer_fd, temp.shown_name());
  writer.UseForm(loader.form);

  WrittenText written(writer);
  const std::uint64_t count = search_.replace(written, seen != nullptr ? &seen->kept : nullptr);
  search_.close();
  file.read_content = loader.source_content_hash();  // decoding read every byte

  if (count == 0) {
    writer.Abandon();     // nothing was written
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
  writer.Close(false);
  file.written_content = writer.content_hash();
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
    if (auto name = MakeBackupName(files_[file.index].target)) names.push_back(std::move(*name));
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
      report_unchanged(log, search_.spec(), entry.path);
      break;
    case PreparedFile::Outcome::binary:
      WriteBinaryFile(log, entry.path);
      ++binary_files;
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
      if (auto name = MakeBackupName(target)) names.push_back(std::move(*name));
  }
  for (std::wstring& name : upcoming_backup_names(next_index_ - 1)) names.push_back(std::move(name));
  return names;
}

void ReplaceRun::swap(PreparedFile& file, FileEntry& entry) {
  LogSink& log = the_log();
  if (const int error = file.synced->wait()) throw file_error(file.temp.shown_name(), error);
  // Prepared before an earlier file reached the same file under another name and replaced
  // it: done already.
  if (search_.changed().holds(entry.target)) {
    abandon(file);
    report_unchanged(log, search_.spec(), entry.path);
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
  std::optional<std::wstring> backup = MakeBackupName(entry.target);
  if (make_room) {
    // The first change: room is made in the history now, before the name is chosen, so
    // that a name the oldest run frees is taken again. When every name is taken, room is
    // made only if that frees one of them; otherwise the file is left and the history
    // waits for a file that will change.
    const bool made = make_room(backup ? std::vector<std::wstring>{} : backup_names_of(entry.target));
    if (backup || made) make_room = nullptr;
    if (made) backup = MakeBackupName(entry.target);
  }
  if (!backup) {
    abandon(file);
    report_no_backup_name(log, entry);
    return;
  }
  entry.backup = std::move(*backup);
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
  entry.kept_content = file.read_content;
  entry.written_content = file.written_content;
  entry.replacements = file.count;
  if (record_ != nullptr) record_->backup_made(file.index, entry);
  if (const auto failure = swap_in(file.temp, entry.target, entry.backup, now->device)) {
    if (failure->backup_may_remain) {
      // The file system went away in the middle of the swap: the backup's name may hold
      // the old version (the swap may even be done). The run keeps it as recorded, and so
      // stays in the history, so that Undo, once the file system is back, puts the old
      // version back where it is there and leaves anything else as it is.
      held_.hold(file.index, entry.backup);
      listing_.swapped(entry.backup);
      result = true;
    } else {
      if (record_ != nullptr) record_->forgotten(file.index);
      forget_backup_of(entry);
    }
    throw file_error(failure->name, failure->error);
  }
  held_.hold(file.index, entry.backup);
  listing_.swapped(entry.backup);
  entry.kept = stamp_of(entry.backup);
  if (entry.kept) moved_to_backups_[{entry.kept->device, entry.kept->inode}] = *entry.kept;
  const std::wstring folder = folder_of(entry.target);
  committed_folder_ = folder;
  swapped_in_folder_ = true;
  abandon(file);  // spent: the descriptor is closed, and it has no temporary name left
  entry.written = stamp_of(entry.target);
  const std::wstring encoding = file.shown_encoding.empty() ? L"" : L" (" + file.shown_encoding + L")";
  log.Write(entry.path + encoding + L": " + std::to_wstring(file.count) + L" replacements made", log_normal, true);
  report_lost_attributes(log, entry.path, file.lost);
  // Said once for each folder. The undo history still knows the backup, so that a later
  // run does not take it for a file of the user's.
  if (!hidden && unhidden_folders_.insert(folder).second)
    log.Write(folder + L": the backups in this folder could not be hidden: its " + hidden_list_file_name +
                  L" could not be written",
              log_warning, true);
  search_.changed().add(entry.path);
  result = true;
  ++modified;
  changes += file.count;
}

// All eleven backup names of the file exist. None is deleted to make room: the history's own
// are its runs' only copies, and any other may be the user's. The line names those that no
// run owns, which the user may move or delete.
void ReplaceRun::report_no_backup_name(LogSink& log, const FileEntry& entry) {
  std::wstring blocking;
  for (const std::wstring& name : backup_names_of(entry.target))
    if (!BackupNames::owned_by_a_run(name)) blocking += (blocking.empty() ? L"\"" : L", \"") + name + L"\"";
  log.Write(entry.path + L": ", log_normal, false);
  log.Write(blocking.empty() ? L"left as it is: its eleven backup names are all held by runs of the undo history"
                             : L"left as it is: its eleven backup names are all taken, and these files no run of the "
                               L"undo history owns: " + blocking + L" (move or delete them to replace this file)",
            log_error, true);
}

std::vector<std::wstring> ReplaceRun::upcoming_backup_names(std::size_t index) const {
  std::vector<std::wstring> names;
  const std::wstring folder = folder_of(files_[index].path);
  for (std::size_t i = index + 1; i < files_.size() && names.size() < upcoming_names_listed; ++i) {
    if (folder_of(files_[i].path) != folder) break;
    if (auto name = MakeBackupName(files_[i].path)) names.push_back(std::move(*name));
  }
  return names;
}

}  // namespace

ReplaceTotals replace_files(std::vector<FileEntry>& files, const std::vector<PreviewedFile>* previewed,
                            FileSearch& search, CommandContext& context, HeldBackupNames& held,
                            BackupRecorder* record, MakeRoom make_room) {
  ReplaceRun replace(files, search, context, held, record);
  replace.previewed = previewed;
  replace.make_room = std::move(make_room);
  replace.run();
  return {replace.result, replace.modified, replace.changes, replace.binary_files};
}

}  // namespace corvasta
