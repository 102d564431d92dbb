#pragma once
// Replace All over a gathered file set. Made by a front end, owned by the undo store from
// Run on. Runs on the user-interface thread; pumps events only in CheckCancel, before each
// file, so a file is always finished or skipped as a whole. Each file that changed keeps
// its old version as a hidden backup beside it, recorded here until Undo or deletion.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/run/backup_names.h"
#include "engine/run/command.h"
#include "engine/run/file_entry.h"
#include "engine/run/replace_run.h"
#include "engine/search/search_spec.h"
#include "files/mapfile_platform.h"

namespace corvasta {

class RunRecord;

class ReplaceCommand : public Command {
 public:
  ReplaceCommand(const std::vector<std::wstring>& paths, SearchSpec spec);
  ReplaceCommand(std::vector<std::wstring>&& paths, SearchSpec spec);
  // A command read back from where it was kept between processes: its files with their
  // backups, when it last ran and how many files that run replaced.
  ReplaceCommand(std::vector<FileEntry> files, SearchSpec spec, std::time_t last_run, std::uint32_t files_changed);
  // A command of the undo journal whose files are read from its record only when an Undo,
  // Redo or deletion needs them; until then it holds backups_kept backups.
  ReplaceCommand(SearchSpec spec, std::time_t last_run, std::uint32_t files_changed, std::uint32_t backups_kept,
                 std::shared_ptr<RunRecord> record);
  ~ReplaceCommand() override;
  ReplaceCommand(const ReplaceCommand&) = delete;
  ReplaceCommand& operator=(const ReplaceCommand&) = delete;

  bool Execute(CommandContext& context) override;
  void Undo(CommandContext& context) override;
  std::uint32_t DeleteBackups(CommandContext& context, bool log) override;
  bool IsUndoable() override { return true; }
  bool UndoLeftFiles() const override { return left_files_; }

  // With this set, Undo leaves a file whose size, modification time or inode differ from
  // what the run left (someone changed it since) in place with its backup, and says so in
  // red. Off by default for a command made in this process, on for one read from the
  // journal: the front end says which, after asking the user.
  void set_keep_changed_files(bool keep) { keep_changed_files_ = keep; }

  // Where the run records its files and backups as it goes (the undo journal); none by
  // default.
  void set_record(std::shared_ptr<RunRecord> record) { record_ = std::move(record); }
  const std::shared_ptr<RunRecord>& record() const { return record_; }
  // Reads the files and backups from the record when not read yet; false when it cannot be
  // read, is missing or is cut short (damage() says why), with a red line in the log when
  // report is set.
  bool load_files(bool report = true);
  // Why its record cannot be used, once load_files found so; empty otherwise.
  const std::wstring& damage() const { return damage_; }
  // Reads its files before its backups are deleted: all of them, or for a damaged record
  // what it still tells (from then on the command is only for deletion: load_files is
  // false). The record is no longer needed after this.
  void load_files_as_far_as_readable();
  // Replaces the files and backups by those read back (a run whose process stopped).
  void Reload(std::vector<FileEntry> files, std::uint32_t files_changed, const KeptMatches& kept_matches = {});
  // How many backups the command holds (for an unread command, as the journal counted).
  std::uint32_t backups_kept() const;
  // How many of its replaced files changed since the run (size, modification time or
  // inode), whose backups an Undo that keeps changed files would leave.
  std::size_t files_changed_since_run() const;

  // The front end that made the run ("window", "cli"); empty when not known.
  void set_made_by(std::wstring front_end) { made_by_ = std::move(front_end); }
  const std::wstring& made_by() const { return made_by_; }

  const std::vector<FileEntry>& files() const { return files_; }
  const SearchSpec& spec() const { return spec_; }
  std::time_t last_run() const { return last_run_; }
  std::uint32_t files_changed() const { return files_changed_; }
  // Off: every file is decoded into a section and searched in full, the way the shortcuts
  // must agree with (for checking them).
  void set_fast_paths(bool on) { fast_paths_ = on; }
  // The run follows a preview: one entry for each file, in the files' order. A file whose
  // stamp differs from the preview's is left as it is, with a red line; the matches kept
  // stay in every file. The stamps are checked on the first run only: Redo replaces the
  // files that Undo has put back.
  void set_previewed(std::vector<PreviewedFile> files) { previewed_ = std::move(files); }
  // Leftovers of folders' lists found while gathering, removed when the run starts (those of
  // processes that no longer run).
  void set_leftover_lists(std::vector<std::wstring> paths) { leftover_lists_ = std::move(paths); }
  // The matches the run leaves as they are, as its record keeps them for another process.
  KeptMatches kept_matches() const;
  // Bytes per view of the files read (tests set a few, so that views hold a few characters).
  void set_view_granularity(std::uint32_t bytes) { view_granularity_ = bytes; }
  // How the run makes room in the history just before its first swap (the undo store's).
  void set_make_room(MakeRoom make_room) { make_room_ = std::move(make_room); }
  // Whether deleting its backups would free one of the names: one of them is its backup,
  // still as the run made it (reading its files when needed).
  bool would_free_one_of(const std::vector<std::wstring>& names);

 private:
  bool fast_paths_ = true;
  std::uint32_t view_granularity_ = mapfile_platform::allocation_granularity;
  void take_kept_matches(const KeptMatches& kept);
  void name_backups_no_record_knows() const;
  std::uint32_t delete_backup(std::size_t index, bool log_each, std::vector<std::wstring>& out_of_lists);
  void forget_backup(std::size_t index);
  void hold_backups();

  std::vector<FileEntry> files_;
  std::vector<PreviewedFile> previewed_;  // empty: no preview
  std::vector<std::wstring> leftover_lists_;
  MakeRoom make_room_;
  std::shared_ptr<RunRecord> record_;
  bool files_loaded_ = true;
  std::wstring damage_;  // why the record cannot be used
  std::uint32_t backups_kept_ = 0;  // while the files are not read
  // The names of its backups, held so that no other run takes them; for a command not read
  // yet, read from its record only when they are needed.
  HeldBackupNames held_;
  SearchSpec spec_;
  std::wstring made_by_;
  std::time_t last_run_ = 0;
  std::uint32_t files_changed_ = 0;
  bool keep_changed_files_ = false;
  bool left_files_ = false;
};

}  // namespace corvasta
