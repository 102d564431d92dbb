#pragma once
// What a regular file looked like at one moment, to tell later whether anyone changed it:
// the one stamp of the program (the Test page's reload, the undo of a Replace All).

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace corvasta {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // modification time, nanoseconds since the epoch
  std::int64_t changed_ns = 0;   // status change time (ctime), nanoseconds since the epoch
  // All five: the very same file, untouched in any way.
  bool operator==(const FileStamp&) const = default;
};

// Same inode, size and modification time: the contents were left alone. A change of
// mode, owner or links moves only the change time and is let pass; the device is not
// asked either, since a stamp read back from the undo journal has none.
bool looks_unchanged(const FileStamp& before, const FileStamp& now);

FileStamp stamp_from(const struct stat& status);
// The stamp of the file at path (following a symbolic link); nothing when it is missing
// or is not a regular file.
std::optional<FileStamp> stamp_of(const std::wstring& path);
// The same for an open file.
std::optional<FileStamp> stamp_of(int fd);

}  // namespace corvasta
