#pragma once
// Replace All over a gathered file set. Made by a front end, owned by the undo store from
// Run on. Runs on the user-interface thread; pumps events only in CheckCancel, before each
// file, so a file is always finished or skipped as a whole. Each file that changed keeps
// its old version as a hidden backup beside it, recorded here until Undo or deletion.

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/command.h"
#include "engine/file_swap.h"
#include "engine/search_spec.h"
#include "files/mapfile_platform.h"

namespace corvasta {

struct FileEntry {
  std::wstring path;    // as gathered, "/" separators
  std::wstring backup;  // made by the last successful Execute; empty when none
  std::wstring target;  // the file actually replaced: path, or a symbolic link's target
                        // (set with backup)
  std::optional<FileStamp> written;  // the new file as the run left it (set with backup)
  // The backup as the run made it (device, inode, size and modification time, set with
  // backup): a file at the backup's name that no longer matches it is someone else's, and
  // is neither deleted nor put back.
  std::optional<FileStamp> kept;
};

// Whether the file at entry's backup name is still the backup its run made.
bool still_the_backup_made(const FileEntry& entry);

class text_loader;
class RunRecord;

// A file as a preview of the run saw it, and the matches the user chose to leave as they
// are: the run replaces the file only while it is still the file the preview read.
struct PreviewedFile {
  std::optional<FileStamp> read;   // the file as the preview read it; nothing: not checked
  std::vector<std::int64_t> kept;  // the starts of the matches left as they are, ascending
};

// The starts of the matches a run leaves as they are, by the file's place in the run.
using KeptMatches = std::map<std::size_t, std::vector<std::int64_t>>;

// Compiles the search of a spec the way every command searches: throws regex_error when
// the text does not compile, std::invalid_argument when the replacement is nested too deep.
SearchExpression CompileSearch(const SearchSpec& spec);

// Opens the loader's converter for the run's encoding and compiles its search. A converter
// that cannot be opened is written to the log in red and gives no expression; a search that
// does not compile throws regex_error, a replacement nested too deep std::invalid_argument.
std::optional<SearchExpression> PrepareSearch(const SearchSpec& spec, text_loader& loader, LogSink& log);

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
  // Reads the files and backups from the record when not read yet; false, with a red line
  // in the log, when it cannot be read.
  bool load_files();
  // Replaces the files and backups by those read back (a run whose process stopped).
  void Reload(std::vector<FileEntry> files, std::uint32_t files_changed, const KeptMatches& kept_matches = {});
  // How many backups the command holds (for an unread command, as the journal counted).
  std::uint32_t backups_kept() const;
  // How many of its replaced files changed since the run (size, modification time or
  // inode), whose backups an Undo that keeps changed files would leave.
  std::size_t files_changed_since_run() const;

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
  // The matches the run leaves as they are, as its record keeps them for another process.
  KeptMatches kept_matches() const;
  // Bytes per view of the files read (tests set a few, so that views hold a few characters).
  void set_view_granularity(std::uint32_t bytes) { view_granularity_ = bytes; }

  // Whether a command alive now records backup as one of its backups (it then must not be
  // deleted to make room for another). Looked up in an index of the names, whatever the
  // history holds; the backup names of commands not read yet are read first (only when a
  // file has all eleven names, or a file to search is named like a backup).
  static bool backup_in_use(const std::wstring& backup);
  // Whether a command alive now records path as one of its backups (those of the undo
  // history are never files to search, see file_set::leave_out). Only a name ending in "-"
  // and two digits is looked up.
  static bool is_recorded_backup(const std::wstring& path);

 private:
  bool fast_paths_ = true;
  std::uint32_t view_granularity_ = mapfile_platform::allocation_granularity;
  // How many names of following files the first backup of a folder lists with its own.
  static constexpr std::size_t upcoming_names_listed = 256;
  std::vector<std::wstring> upcoming_backup_names(std::size_t index) const;

  void take_kept_matches(const KeptMatches& kept);
  void forget_backup(std::size_t index);
  void hold_backups();
  // For a command not read yet: holds the names of its backups in the index, read from its
  // record without its files. False when the record cannot be read.
  bool hold_recorded_names();
  void release_recorded_names();

  std::vector<FileEntry> files_;
  std::vector<PreviewedFile> previewed_;  // empty: no preview
  std::shared_ptr<RunRecord> record_;
  bool files_loaded_ = true;
  std::uint32_t backups_kept_ = 0;  // while the files are not read
  std::vector<std::wstring> recorded_names_;  // held by hold_recorded_names until the files are read
  bool recorded_names_held_ = false;
  SearchSpec spec_;
  std::time_t last_run_ = 0;
  std::uint32_t files_changed_ = 0;
  bool keep_changed_files_ = false;
  bool left_files_ = false;
};

}  // namespace corvasta
