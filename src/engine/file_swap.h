#pragma once
// The file-system steps of Replace All and Undo. The original path holds a complete file
// at every moment: the old version gets a second name (the backup) before the new file is
// renamed over the path, and nothing existing is ever overwritten. Paths are the engine's
// (wide, "/" separators). Functions return an errno value, 0 on success, unless they say
// otherwise.

#include <cstdint>
#include <optional>
#include <string>

namespace corvasta {

// Backup name for path: the path, "-" and two digits from 00 to 10. The first free name is
// taken; when all eleven exist, the one created first is deleted and its name reused. A
// path whose file name would grow past the system's limit is cut first.
std::wstring MakeBackupName(const std::wstring& path);

// The file the path stands for: itself, or the final target of a symbolic link (whose
// backup and replacement go beside the target, so the link stays a link).
std::wstring resolve_target(const std::wstring& path);

struct TempFile {
  int fd = -1;
  std::wstring path;
  int error = 0;
};

// A new, uniquely named file "TMP<unique>.TMP" in folder, with the permission bits of
// like_path (owner write added) and, where allowed, its owner and group.
TempFile create_temp_file(const std::wstring& folder, const std::wstring& like_path);
// Gives the open file the permission bits of like_path (owner write added) and, where
// allowed, its owner and group. False when like_path cannot be examined or the bits set.
bool take_permissions_of(int fd, const std::wstring& like_path);

// Gives the old version at path the name backup (a hard link, or a rename that refuses to
// replace where links are not supported). linked tells which happened.
int keep_as_backup(const std::wstring& path, const std::wstring& backup, bool& linked);
// Undoes keep_as_backup after a failed swap; the path holds the old version again.
void drop_backup(const std::wstring& path, const std::wstring& backup, bool linked);

int rename_file(const std::wstring& from, const std::wstring& to);
int delete_file(const std::wstring& path);

// What a file looked like when a run left it, to tell later whether anyone changed it.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // modification time, nanoseconds since the epoch
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at path (following a symbolic link); nothing when it is missing.
std::optional<FileStamp> stamp_of(const std::wstring& path);

// The folder of a path: everything before its last "/" (the whole path when there is none).
std::wstring folder_of(const std::wstring& path);

}  // namespace corvasta
