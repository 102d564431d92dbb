#pragma once
// The file-system steps of Replace All and Undo. The original path holds a complete file
// at every moment, and nothing existing is ever overwritten: the new file is written
// unnamed, gets the backup's name, and then trades places with the original in one step.
// Paths are the engine's (wide, "/" separators). Functions return an errno value, 0 on
// success, unless they say otherwise.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/file_stamp.h"

namespace corvasta {

// Backup name for path: the path, "-" and two digits from 00 to 10; the first free name is
// taken. Nothing when all eleven exist: no existing file is ever deleted to make room (an
// owned backup is a run's only copy of a file, any other may be the user's), so the file is
// left as it is. A path whose file name would grow past the system's limit is cut first.
std::optional<std::wstring> MakeBackupName(const std::wstring& path);
// The eleven backup names of path, from -00 to -10.
std::vector<std::wstring> backup_names_of(const std::wstring& path);

// The file the path stands for: itself, or the final target of a symbolic link (whose
// backup and replacement go beside the target, so the link stays a link).
std::wstring resolve_target(const std::wstring& path);

// The file a new version is written into, in the folder of the file it replaces. It has
// no name (O_TMPFILE), so a crash leaves nothing behind; where the file system cannot make
// such files it is a named "TMP<unique>.TMP", mode 0600 until the swap.
struct TempFile {
  int fd = -1;
  std::wstring folder;
  std::wstring path;  // the name of a named file; empty while it has none
  int error = 0;      // why it could not be made
  bool named() const { return !path.empty(); }
  // The name to show for it: its own, or the folder's for a file without a name.
  std::wstring shown_name() const { return named() ? path : folder; }
};
TempFile create_temp_file(const std::wstring& folder);
// Only an unnamed one: on failure (whatever the reason) fd is -1 and error tells why.
TempFile create_unnamed_temp_file(const std::wstring& folder);

// Where a swap failed: the errno value and the name the report shows with it.
struct SwapFailure {
  int error = 0;
  std::wstring name;
  // The backup's name may still be taken: a step could not be taken back, or whether it
  // was done cannot be asked (a network file system gone in the middle of the swap, whose
  // server may have done a rename it could not confirm). The name may then hold the old
  // version or the new one, and the path either or nothing.
  bool backup_may_remain = false;
};

// Puts the new file (written and synced) in place at path; the old version takes the name
// backup, which must not exist. Afterwards path holds the new version and backup the old,
// or, on failure, path holds the old version and neither the backup nor the new file is
// left with a name, unless the failure says the backup may remain. device is that of
// path's file system, so that a name looked up after it was taken away (in the folder it
// was mounted on) is not taken for one of its own. The temporary file stays open either
// way; it is spent on success.
std::optional<SwapFailure> swap_in(TempFile& temp, const std::wstring& path, const std::wstring& backup,
                                   std::uint64_t device);

int rename_file(const std::wstring& from, const std::wstring& to);
// Puts a backup back over its file with one rename. Where both names are links of one file
// (a swap cut short by a file system that went away) the rename does nothing, and the
// backup's name is deleted instead.
int restore_backup(const std::wstring& backup, const std::wstring& path);
int delete_file(const std::wstring& path);
// Syncs a folder, so that the renames in it last through a power cut.
int sync_folder(const std::wstring& folder);

// Whether anything (a file, a folder, a dangling link) has the name.
bool name_exists(const std::wstring& path);

// The folder of a path: everything before its last "/" (the whole path when there is none).
std::wstring folder_of(const std::wstring& path);

}  // namespace corvasta
