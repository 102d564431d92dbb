#pragma once
// Whether a file is still the one a run left behind (the new file, or the backup), from
// what the run recorded of it: its stamp and the hash of its bytes. The stamp alone is
// not enough everywhere: sshfs numbers inodes by path, so a rename gives the same file a
// new number, and keeps times in whole seconds; SMB and NFS clients make up inode numbers
// or keep coarse times too; and every remount of such a file system has a new device.

#include <cstdint>
#include <optional>
#include <string>

#include "files/file_stamp.h"

namespace corvasta {

// Whether the file system holding path keeps inode numbers that follow a file through a
// rename and times finer than a second, so that a stamp that matches in every field is the
// same untouched file. False for network and FUSE file systems (NFS, SMB/CIFS, 9P, Ceph,
// AFS, Coda, sshfs, bindfs and every other FUSE one), FAT and exFAT, and for a path whose
// file system cannot be asked.
bool keeps_exact_stamps(const std::wstring& path);

// Whether the file at path, whose stamp is now, still holds what it held when it was
// stamped before and its bytes hashed to content; same_device also asks for the same
// device where the stamp decides.
//   - Another size: changed, never read.
//   - No hash (a run recorded before hashes were kept): the stamp decides, as it did then
//     (looks_unchanged, and the device when asked).
//   - Every field the same, a time with a fraction of a second, on a file system that keeps
//     exact stamps: the same, never read.
//   - On such a file system, a time that moved by a second or more: changed, never read.
//   - Otherwise (only the inode, the device or the fraction of a second differs, a time in whole
//     seconds, a file system without exact stamps): the file is read and its hash decides.
bool holds_the_same(const FileStamp& before, std::optional<std::uint64_t> content, const FileStamp& now,
                    const std::wstring& path, bool same_device);

}  // namespace corvasta
