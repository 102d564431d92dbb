#pragma once
// Where a run records its backups as it goes, before each step on the disk, so that a run
// that never ends (a crash, SIGKILL) can still be undone up to its last swap. The undo
// journal's record of the run implements it.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/run/file_entry.h"

namespace corvasta {

class BackupRecorder {
 public:
  virtual ~BackupRecorder() = default;
  // Names about to be listed in a folder's .hidden ahead of their swaps.
  virtual void listed(const std::vector<std::wstring>& names) = 0;
  // Before the swap that makes it: entry's target, backup, kept and written are set.
  virtual void backup_made(std::size_t index, const FileEntry& entry) = 0;
  // File index's backup is restored, deleted or no longer the run's, or was never made.
  virtual void forgotten(std::size_t index) = 0;
};

}  // namespace corvasta
