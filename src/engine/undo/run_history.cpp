/*
 * Derives what the history views show from the undo store and the disk. runs_newest_first lists
 * the redo list first and then the undo list reversed. run_state compares the command's counts
 * only. file_state and backups_on_disk stat each backup and file, and reading_of picks the
 * encoding a file was read with.
 */
#include "engine/undo/run_history.h"

#include <algorithm>

#include "files/file_stamp.h"

namespace corvasta {

std::vector<HistoryRun> runs_newest_first(const UndoStore& store) {
  std::vector<HistoryRun> runs;
  for (const auto& command : store.redo_list()) runs.push_back({command.get(), true});
  for (auto it = store.undo_list().rbegin(); it != store.undo_list().rend(); ++it) runs.push_back({it->get(), false});
  return runs;
}

RunState run_state(const HistoryRun& run) {
  if (run.undone) return RunState::undone;
  // Fewer backups held than files changed, say 2 held of 5 changed, means some files were put back
  // or their backups let go.
  return run.command->backups_kept() < run.command->files_changed() ? RunState::partly_undone : RunState::done;
}

FileState file_state(const FileEntry& entry) {
  if (entry.backup.empty()) return FileState::put_back;
  const std::optional<FileStamp> backup = stamp_of(entry.backup);
  if (!backup) return FileState::backup_gone;
  if (!is_the_backup_made(entry, backup)) return FileState::backup_changed;
  return unchanged_since_run(entry) ? FileState::as_run_left : FileState::changed_since;
}

std::size_t backups_on_disk(ReplaceCommand& command) {
  if (!command.load_files(false)) return 0;
  return static_cast<std::size_t>(std::count_if(command.files().begin(), command.files().end(), [](const FileEntry& entry) {
    return !entry.backup.empty() && still_the_backup_made(entry);
  }));
}

FileReading reading_of(const SearchSpec& spec, const FileEntry& entry) {
  return {entry.encoding.empty() ? spec.encoding : entry.encoding, spec.fallback_encoding};
}

}  // namespace corvasta
