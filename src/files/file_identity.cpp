/*
 * Decides whether a file recorded by an earlier run still holds the same bytes. keeps_exact_stamps
 * judges the file system from its statfs type, and holds_the_same uses that answer to choose
 * between trusting the stamp, rejecting a moved time, or hashing the file again.
 */
#include "files/file_identity.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

#include "config/utf8_text.h"
#include "files/content_hash.h"

namespace corvasta {
namespace {

constexpr std::int64_t ns_per_second = 1000000000;

// Rounded down, also before 1970.
std::int64_t whole_seconds(std::int64_t ns) {
  const std::int64_t seconds = ns / ns_per_second;
  // Division truncates toward zero, so a negative remainder steps down one more: -1500000000 ns
  // gives -1 with remainder -500000000, hence -2.
  return ns % ns_per_second < 0 ? seconds - 1 : seconds;
}

}  // namespace

bool keeps_exact_stamps(const std::wstring& path) {
  // FUSE covers sshfs, bindfs, virtiofs, ntfs-3g and the like: what they report is up to
  // each daemon, so none is trusted.
  static constexpr std::array<unsigned long, 12> inexact = {
      FUSE_SUPER_MAGIC, NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,  V9FS_MAGIC,
      CEPH_SUPER_MAGIC, AFS_SUPER_MAGIC,  AFS_FS_MAGIC,    CODA_SUPER_MAGIC, MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC};
  struct statfs info {};
  // A file system that cannot be asked counts as inexact, so callers fall back to hashing.
  if (::statfs(to_utf8(path).c_str(), &info) != 0) return false;
  // The width and signedness of f_type vary, so only its low 32 bits, where the magic numbers lie,
  // are compared.
  const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
  return std::find(inexact.begin(), inexact.end(), type) == inexact.end();
}

bool holds_the_same(const FileStamp& before, std::optional<std::uint64_t> content, const FileStamp& now,
                    const std::wstring& path, bool same_device) {
  if (now.size != before.size) return false;
  const bool device_kept = !same_device || now.device == before.device;
  if (!content) return device_kept && looks_unchanged(before, now);
  // A time that is a whole number of seconds may be a coarse clock's, so only a fractional time
  // makes an exact match convincing.
  const bool sub_second_time = before.modified_ns % ns_per_second != 0;
  const bool exact = keeps_exact_stamps(path);
  if (exact && sub_second_time && device_kept && now.inode == before.inode && now.modified_ns == before.modified_ns)
    return true;
  // With same_device false, device_kept is true and a device change alone never forces a read.
  if (exact && whole_seconds(now.modified_ns) != whole_seconds(before.modified_ns)) return false;
  // Reached for inexact file systems and for equal seconds with a differing fraction or inode, for
  // example 10.25 s then 10.75 s.
  return content_hash_of(path) == content;
}

}  // namespace corvasta
