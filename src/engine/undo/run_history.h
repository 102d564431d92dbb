#pragma once
// The shared undo history as both front ends show it: the runs newest first, numbered from
// 1 (corvasta-cli --history and --show N, the window's History tab), and what has become of
// each file a run changed. Reads the disk (stat) but changes nothing. One thread.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/run/file_entry.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/undo_store.h"

namespace corvasta {

struct HistoryRun {
  ReplaceCommand* command;
  bool undone;  // on the redo list: its files were put back
};

// Newest first: the undone runs in the order they were undone (the first undone ran last),
// then the others from the newest back. Run N of the front ends is element N - 1.
std::vector<HistoryRun> runs_newest_first(const UndoStore& store);

enum class RunState {
  done,           // every backup it made is still held
  partly_undone,  // some of its files were put back or their backups let go
  undone,
};
// From the command's counts: no file is read.
RunState run_state(const HistoryRun& run);

enum class FileState {
  as_run_left,     // the file is what the run wrote, its backup what the run kept
  changed_since,   // the file is no longer what the run wrote
  backup_gone,     // no backup at its name any more (deleted by hand)
  backup_changed,  // a file at the backup's name that is not the backup the run made
  put_back,        // the run was undone for this file or its backup let go: nothing held
};
FileState file_state(const FileEntry& entry);

// How a run read one of its files, so that both versions of it are read the same way: the
// file's own encoding where each file had its own (found again, in the run's fallback,
// where the record does not name it).
struct FileReading {
  std::wstring encoding;
  std::wstring fallback;
};
FileReading reading_of(const SearchSpec& spec, const FileEntry& entry);

// How many of the run's backups are still on disk as it made them (reads its files from
// its record when not read yet; 0 for a record that cannot be used).
std::size_t backups_on_disk(ReplaceCommand& command);

}  // namespace corvasta
