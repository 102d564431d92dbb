/*
 * Checks, from fresh stamps, whether a run's backup and replaced file are still as recorded, and
 * clears what was recorded of a backup.
 */
#include "engine/run/file_entry.h"

#include "files/file_identity.h"
#include "files/file_stamp.h"

namespace corvasta {

bool still_the_backup_made(const FileEntry& entry) { return is_the_backup_made(entry, stamp_of(entry.backup)); }

bool is_the_backup_made(const FileEntry& entry, const std::optional<FileStamp>& now) {
  // False when no backup stamp was recorded or no file exists at the backup's name.
  return entry.kept && now && holds_the_same(*entry.kept, entry.kept_content, *now, entry.backup, true);
}

// A stamp read back from the journal has only the fields compared.
bool unchanged_since_run(const FileEntry& entry) {
  if (!entry.written) return false;
  const std::optional<FileStamp> now = stamp_of(entry.target);
  return now && holds_the_same(*entry.written, entry.written_content, *now, entry.target, false);
}

// target, replacements and encoding are kept; only the backup and both files' recorded identities
// go.
void forget_backup_of(FileEntry& entry) {
  entry.backup.clear();
  entry.kept.reset();
  entry.written.reset();
  entry.kept_content.reset();
  entry.written_content.reset();
}

}  // namespace corvasta
