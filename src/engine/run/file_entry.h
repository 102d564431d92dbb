#pragma once
// What a run keeps of each file: where it is, and the backup its last swap made with the
// identities that tell later whether the file and the backup are still as the run left them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/file_stamp.h"

namespace corvasta {

struct FileEntry {
  std::wstring path;    // as gathered, "/" separators
  std::wstring backup;  // made by the last successful run; empty when none
  std::wstring target;  // the file actually replaced: path, or a symbolic link's target
                        // (set with backup)
  std::optional<FileStamp> written;  // the new file as the run left it (set with backup)
  // The backup as the run made it (device, inode, size and modification time, set with
  // backup): a file at the backup's name that no longer matches it is someone else's, and
  // is neither deleted nor put back.
  std::optional<FileStamp> kept;
  // The hashes of the bytes the run wrote into the new file and read from the old one (the
  // backup), where the stamps cannot tell on their own (see holds_the_same). Nothing for a
  // run recorded before they were kept: its stamps decide as they did then.
  std::optional<std::uint64_t> written_content;
  std::optional<std::uint64_t> kept_content;
  // How many replacements the last successful run made in it (0 when not known: a record
  // written before counts were kept).
  std::uint64_t replacements = 0;
  // The encoding the run read and wrote it in, where each file is read in its own; empty
  // otherwise (the run's encoding).
  std::wstring encoding;
};

// Whether the file at entry's backup name is still the backup its run made.
bool still_the_backup_made(const FileEntry& entry);
// The same, for the file at the backup's name as stamped now (nothing: no file there).
bool is_the_backup_made(const FileEntry& entry, const std::optional<FileStamp>& now);
// Whether the file replaced still holds what the run wrote. Its mode, owner or links may
// have changed since (that moves only its change time). Both read the file only where its
// stamp cannot tell (holds_the_same).
bool unchanged_since_run(const FileEntry& entry);
// Forgets the backup and what the run recorded of it and of the new file.
void forget_backup_of(FileEntry& entry);

// A file as a preview of the run saw it, and the matches the user chose to leave as they
// are: the run replaces the file only while it is still the file the preview read.
struct PreviewedFile {
  std::optional<FileStamp> read;   // the file as the preview read it; nothing: not checked
  std::vector<std::int64_t> kept;  // the starts of the matches left as they are, ascending
};

// The starts of the matches a run leaves as they are, by the file's place in the run.
using KeptMatches = std::map<std::size_t, std::vector<std::int64_t>>;

}  // namespace corvasta
