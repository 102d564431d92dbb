#include "engine/run/file_entry.h"

#include "files/file_stamp.h"

namespace corvasta {

bool still_the_backup_made(const FileEntry& entry) { return is_the_backup_made(entry, stamp_of(entry.backup)); }

bool is_the_backup_made(const FileEntry& entry, const std::optional<FileStamp>& now) {
  return entry.kept && now && now->device == entry.kept->device && looks_unchanged(*entry.kept, *now);
}

// A stamp read back from the journal has only the fields compared.
bool unchanged_since_run(const FileEntry& entry) {
  if (!entry.written) return false;
  const std::optional<FileStamp> now = stamp_of(entry.target);
  return now && looks_unchanged(*entry.written, *now);
}

}  // namespace corvasta
