#include "engine/undo/replace_command.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "config/utf8_text.h"
#include "engine/run/file_search.h"
#include "engine/run/file_swap.h"
#include "engine/run/log_report.h"
#include "engine/run/replace_run.h"
#include "engine/run/run_state.h"
#include "engine/undo/run_record.h"
#include "files/file_attributes.h"

namespace corvasta {
namespace {

// Takes the names of backups that are gone out of their folders' .hidden; a folder whose
// list cannot be written gets an orange line, since its stale name would later mark a
// file of the user's of that name as a backup.
void take_out_of_hidden_lists(LogSink& log, const std::vector<std::wstring>& gone) {
  std::map<std::wstring, std::vector<std::wstring>> by_folder;
  for (const std::wstring& backup : gone) by_folder[folder_of(backup)].push_back(backup);
  for (auto& [folder, backups] : by_folder) {
    // With the names of other backups gone from the folder since (no run is under way).
    for (std::wstring& stale : gone_backup_names(folder)) backups.push_back(std::move(stale));
    if (!unhide_files(backups))
      log.Write(folder + L": the names of the backups removed could not be taken out of its " + hidden_list_file_name,
                log_warning, true);
  }
}

// Each folder and every folder below it, symbolic links left out.
std::set<std::wstring> folders_below(const std::vector<std::wstring>& tops) {
  std::set<std::wstring> found;
  std::vector<std::wstring> waiting(tops.begin(), tops.end());
  while (!waiting.empty()) {
    const std::wstring folder = std::move(waiting.back());
    waiting.pop_back();
    if (!found.insert(folder).second) continue;
    folder_listing listing(folder);
    for (std::size_t i = 0; i < listing.size(); ++i) {
      if (!listing.may_be_folder(i)) continue;
      const auto attributes = listing.attributes(i);
      if (attributes && attributes->kind == file_kind::directory && !attributes->system)
        waiting.push_back(folder + L"/" + listing.name(i));
    }
  }
  return found;
}

}  // namespace

ReplaceCommand::ReplaceCommand(const std::vector<std::wstring>& paths, SearchSpec spec)
    : ReplaceCommand(std::vector<std::wstring>(paths), std::move(spec)) {}

ReplaceCommand::ReplaceCommand(std::vector<std::wstring>&& paths, SearchSpec spec) : spec_(std::move(spec)) {
  files_.reserve(paths.size());
  for (std::wstring& path : paths) files_.emplace_back().path = std::move(path);
  paths = {};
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
  held_.defer([record = record_] { return record->backup_names(); });
}

void ReplaceCommand::forget_backup(std::size_t index) {
  FileEntry& entry = files_[index];
  if (entry.backup.empty()) return;
  held_.release(index);
  if (record_) record_->forgotten(index);
  forget_backup_of(entry);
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

bool ReplaceCommand::load_files(bool report) {
  if (files_loaded_) return damage_.empty();  // a damaged record's part is for deletion only
  try {
    RunRecord::Contents contents = record_->read_whole();
    files_ = std::move(contents.files);
    take_kept_matches(contents.kept_matches);
  } catch (const std::exception& error) {
    damage_ = from_utf8(error.what());
    if (report)
      the_log().Write(L"The undo journal's record " + from_utf8(record_->path()) + L" cannot be used: " + damage_ +
                          L"; the run cannot be undone or redone. Delete Undo Files forgets it, deleting the "
                          L"backups its record still names",
                      log_error, true);
    return false;
  }
  files_loaded_ = true;
  hold_backups();
  return true;
}

void ReplaceCommand::Reload(std::vector<FileEntry> files, std::uint32_t files_changed, const KeptMatches& kept_matches) {
  files_ = std::move(files);
  take_kept_matches(kept_matches);
  files_loaded_ = true;
  files_changed_ = files_changed;
  hold_backups();
}

bool ReplaceCommand::would_free_one_of(const std::vector<std::wstring>& names) {
  if (!load_files(false)) return false;  // a damaged record is said at its Undo
  return std::any_of(files_.begin(), files_.end(), [&](const FileEntry& entry) {
    return !entry.backup.empty() && std::find(names.begin(), names.end(), entry.backup) != names.end() &&
           still_the_backup_made(entry);
  });
}

std::uint32_t ReplaceCommand::backups_kept() const {
  if (!files_loaded_) return backups_kept_;
  return static_cast<std::uint32_t>(
      std::count_if(files_.begin(), files_.end(), [](const FileEntry& e) { return !e.backup.empty(); }));
}

std::size_t ReplaceCommand::files_changed_since_run() const {
  return static_cast<std::size_t>(std::count_if(files_.begin(), files_.end(), [](const FileEntry& e) {
    if (e.backup.empty()) return false;
    return !unchanged_since_run(e) || (name_exists(e.backup) && !still_the_backup_made(e));
  }));
}

ReplaceCommand::ReplaceCommand(std::vector<FileEntry> files, SearchSpec spec, std::time_t last_run,
                               std::uint32_t files_changed)
    : files_(std::move(files)), spec_(std::move(spec)), last_run_(last_run), files_changed_(files_changed) {
  hold_backups();
}

ReplaceCommand::~ReplaceCommand() = default;

// Holds the names of the backups the files list, in place of those held before.
void ReplaceCommand::hold_backups() {
  held_.release_all();
  for (std::size_t index = 0; index < files_.size(); ++index)
    if (!files_[index].backup.empty()) held_.hold(index, files_[index].backup);
}

bool ReplaceCommand::Execute(CommandContext& context) {
  LogSink& log = the_log();
  if (!load_files()) return false;
  log.ShowLog();
  log.Write(L"=== BEGIN REPLACE COMMAND ===", log_normal, true);
  WriteCommandHeader(log, spec_);

  remove_leftover_lists(std::exchange(leftover_lists_, {}));
  last_run_ = std::time(nullptr);
  if (record_) record_->begin(files_, kept_matches());  // in the journal before the first swap
  bool result = false;
  std::uint64_t modified = 0, changes = 0, binary = 0;
  {
    RunState run(context, static_cast<std::int32_t>(files_.size()));
    FileSearch search(spec_, context, {.fast_paths = fast_paths_, .view_granularity = view_granularity_});
    if (search.prepare(log)) {
      const ReplaceTotals totals =
          replace_files(files_, previewed_.size() == files_.size() ? &previewed_ : nullptr, search, context, held_,
                        record_.get(), std::exchange(make_room_, nullptr));
      for (PreviewedFile& file : previewed_) file.read.reset();
      result = totals.replaced_any;
      modified = totals.files_replaced;
      changes = totals.changes;
      binary = totals.binary_files;
    }
    run.hide_progress();
    if (context.CheckCancel()) log.Write(L"\nCommand interrupted!", log_warning, true);
    // A binary file left alone was not searched.
    WriteRunTotals(log, files_.size() - binary, modified, changes);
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
  std::vector<std::wstring> out_of_lists;  // restored, or left to the user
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
      if (!name_exists(entry.backup)) {
        log.Write(entry.path + L": not restored: its backup \"" + entry.backup + L"\" was deleted since the Replace All",
                  log_error, true);
        forget_backup(index);
        continue;
      }
      if (keep_changed_files_) {
        // Still the run's, so that nothing takes its name or deletes it; an Undo that does
        // not keep changed files leaves it to the user.
        log.Write(entry.path + L": not restored: its backup \"" + entry.backup +
                      L"\" was changed since the Replace All; the file and the backup stay as they are",
                  log_error, true);
        left_files_ = true;
        continue;
      }
      log.Write(entry.path + L": not restored: its backup \"" + entry.backup +
                    L"\" was changed since the Replace All; it is left to you, no longer hidden",
                log_error, true);
      const std::wstring name = entry.backup;
      forget_backup(index);
      if (!BackupNames::owned_by_a_run(name)) out_of_lists.push_back(name);
      continue;
    }
    // One rename puts the old version back and discards the current content.
    if (restore_backup(entry.backup, entry.target) == 0) {
      out_of_lists.push_back(entry.backup);
      log.Write(entry.path + L": restored", log_normal, true);
      ++restored;
    } else {
      log.Write(L"Failed to rename \"" + entry.backup + L"\" to \"" + entry.path + L"\"", log_error, true);
    }
    forget_backup(index);
  }
  take_out_of_hidden_lists(log, out_of_lists);
  if (context.CheckCancel()) log.Write(L"Undo interrupted", log_warning, true);
  log.Write(L"Total files restored: " + std::to_wstring(restored), log_normal, true);
  context.SetBusy(false);
  log.Write(L"=== END UNDO COMMAND ===", log_normal, true);
  log.ScrollToEnd();
}

// Deletes the backup of file index, unless another file now has its name (the folder made
// again, the backup edited): that may be another run's only copy of a file, or the user's.
// Names that leave the history go to out_of_lists. Returns 1 when it deleted it.
std::uint32_t ReplaceCommand::delete_backup(std::size_t index, bool log_each, std::vector<std::wstring>& out_of_lists) {
  FileEntry& entry = files_[index];
  if (log_each) the_log().Write(entry.backup + L": ", log_normal, false);
  if (name_exists(entry.backup) && !still_the_backup_made(entry)) {
    if (!log_each) the_log().Write(entry.backup + L": ", log_warning, false);
    the_log().Write(L"left as it is: no longer the backup that its Replace All made", log_warning, true);
    const std::wstring name = entry.backup;
    forget_backup(index);
    // Unless another command holds it, it is the user's file now: no longer hidden, and
    // so never taken for a backup.
    if (!BackupNames::owned_by_a_run(name)) out_of_lists.push_back(name);
    return 0;
  }
  std::uint32_t deleted = 0;
  if (const int error = delete_file(entry.backup)) {
    if (log_each) the_log().Write(system_message(error), log_error, true);
  } else {
    out_of_lists.push_back(entry.backup);
    if (log_each) the_log().Write(L"Deleted", log_normal, true);
    deleted = 1;
  }
  forget_backup(index);
  return deleted;
}

void ReplaceCommand::load_files_as_far_as_readable() {
  if (load_files(false) || files_loaded_) return;
  // A damaged record: what it still tells, up to the damage.
  RunRecord::Contents contents;
  try {
    contents = record_->read_readable();
  } catch (const std::exception&) {
  }
  files_ = std::move(contents.files);
  files_loaded_ = true;
  hold_backups();  // its names are read now; it no longer claims every name
}

std::uint32_t ReplaceCommand::DeleteBackups(CommandContext& context, bool log_each) {
  load_files_as_far_as_readable();
  std::uint32_t deleted = 0;
  std::vector<std::wstring> out_of_lists;
  for (std::size_t index = 0; index < files_.size(); ++index) {
    if (context.CheckCancel()) break;
    if (!files_[index].backup.empty()) deleted += delete_backup(index, log_each, out_of_lists);
  }
  take_out_of_hidden_lists(the_log(), out_of_lists);
  if (!damage_.empty()) name_backups_no_record_knows();
  return deleted;
}

// A run whose record is damaged may have made backups that its record no longer names:
// the names of its folders' .hidden that look like backups and that no run owns may be
// those, or anything else. They are named, and left as they are.
void ReplaceCommand::name_backups_no_record_knows() const {
  std::set<std::wstring> folders = folders_below(spec_.top_folders);
  if (!spec_.root_folder.empty()) folders.insert(spec_.root_folder);
  for (const FileEntry& entry : files_) folders.insert(folder_of(entry.path));
  for (const std::wstring& folder : folders) {
    folder_listing listing(folder);
    for (std::size_t i = 0; i < listing.size(); ++i) {
      const std::wstring path = folder + L"/" + listing.name(i);
      const auto attributes = listing.attributes(i);
      if (!attributes || !attributes->hidden || !named_like_a_backup(path) ||
          BackupNames::owned_by_a_run(path))
        continue;
      the_log().Write(path + L": left as it is: listed as hidden and named like a backup, but no record of the "
                             L"undo history says which run made it",
                      log_warning, true);
    }
  }
}

}  // namespace corvasta
