/*
 * Builds the file-system steps around a swap: backup names with a two-digit suffix, the target of
 * a symbolic link, a temporary file beside the target that carries the original's permissions, and
 * a second name for the old version. keep_as_backup reports in linked which way it went, and
 * drop_backup needs that same flag to undo it.
 */
#include "engine/file_swap.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "files/file_attributes.h"
#include "config/utf8_text.h"

namespace corvasta {
namespace {

constexpr std::size_t suffix_bytes = 3;  // "-" and two digits

// Cuts text so that its UTF-8 form has at most max_bytes, at a character boundary.
std::wstring cut_to_bytes(const std::wstring& text, std::size_t max_bytes) {
  // Each character's UTF-8 length is measured on its own, so the cut never splits a character:
  // with max_bytes 4, "aé€" (1, 2 and 3 bytes) gives "aé", since "€" would make 6.
  std::wstring out;
  std::size_t bytes = 0;
  for (wchar_t c : text) {
    const std::size_t n = to_utf8(std::wstring(1, c)).size();
    if (bytes + n > max_bytes) break;
    out.push_back(c);
    bytes += n;
  }
  return out;
}

bool exists(const std::wstring& path) {
  struct stat info {};
  // lstat is used, so a dangling symbolic link still counts as a taken name.
  return ::lstat(to_utf8(path).c_str(), &info) == 0;
}

}  // namespace

std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(0, slash);
}

std::wstring MakeBackupName(const std::wstring& path) {
  std::wstring base = path;
  const auto slash = base.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"" : base.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? base : base.substr(slash + 1);
  // The name is cut so that it plus "-NN" fits within NAME_MAX; the whole path must then stay
  // below PATH_MAX, with one byte left for the terminator.
  if (to_utf8(name).size() + suffix_bytes > NAME_MAX) base = folder + cut_to_bytes(name, NAME_MAX - suffix_bytes);
  if (to_utf8(base).size() + suffix_bytes >= PATH_MAX) base = cut_to_bytes(base, PATH_MAX - suffix_bytes - 1);
  base += L"-";

  std::optional<std::wstring> oldest;
  std::chrono::system_clock::time_point oldest_time{};
  for (int n = 0; n <= 10; ++n) {
    wchar_t digits[8];
    std::swprintf(digits, 8, L"%02d", n);
    const std::wstring candidate = base + digits;
    if (!exists(candidate)) return candidate;
    // A candidate whose creation time is unknown is never chosen as the oldest.
    const auto created = file_creation_time(candidate);
    // Ties keep the lower number.
    if (created && (!oldest || *created < oldest_time)) oldest = candidate, oldest_time = *created;
  }
  // When no creation time is known for any of the eleven, the name ending in 10 is returned as it
  // stands.
  if (!oldest) return base + L"10";
  delete_file(*oldest);
  return *oldest;
}

std::wstring resolve_target(const std::wstring& path) {
  const std::string native = to_utf8(path);
  struct stat info {};
  // Only a path that is itself a symbolic link is resolved; realpath then follows every link to
  // the final target, and its failure keeps the path.
  if (::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(native.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::wstring target = from_utf8(resolved);
  ::free(resolved);
  return target;
}

TempFile create_temp_file(const std::wstring& folder, const std::wstring& like_path) {
  TempFile temp;
  std::string pattern = to_utf8(folder) + "/TMPXXXXXX.TMP";
  // The six X's are replaced in place, and 4 is the length of ".TMP", so the name is read back
  // from pattern.
  temp.fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (temp.fd < 0) {
    temp.error = errno;
    return temp;
  }
  temp.path = from_utf8(pattern);
  take_permissions_of(temp.fd, like_path);
  return temp;
}

bool take_permissions_of(int fd, const std::wstring& like_path) {
  struct stat original {};
  if (::stat(to_utf8(like_path).c_str(), &original) != 0) return false;
  // Owner and group only where allowed; the permission bits always.
  if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), original.st_gid);
  }
  // Special bits are dropped and owner write is added: 04755 becomes 0755, and 0444 becomes 0644.
  return ::fchmod(fd, (original.st_mode & 0777) | S_IWUSR) == 0;
}

int keep_as_backup(const std::wstring& path, const std::wstring& backup, bool& linked) {
  const std::string from = to_utf8(path), to = to_utf8(backup);
  linked = ::link(from.c_str(), to.c_str()) == 0;
  if (linked) return 0;
  const int link_error = errno;
  // Only these errors mean the file system has no hard links; any other error, such as an existing
  // backup name, is returned as it is.
  if (link_error != EPERM && link_error != EOPNOTSUPP && link_error != EMLINK && link_error != ENOSYS)
    return link_error;
  // File systems without hard links: move the file aside, never over an existing name.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return errno;
  return 0;
}

void drop_backup(const std::wstring& path, const std::wstring& backup, bool linked) {
  if (linked)
    delete_file(backup);
  else
    rename_file(backup, path);
}

int rename_file(const std::wstring& from, const std::wstring& to) {
  return ::rename(to_utf8(from).c_str(), to_utf8(to).c_str()) == 0 ? 0 : errno;
}

std::optional<FileStamp> stamp_of(const std::wstring& path) {
  struct stat info {};
  if (::stat(to_utf8(path).c_str(), &info) != 0) return std::nullopt;
  // modified_ns joins seconds and nanoseconds: 2 s and 5 ns give 2000000005.
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(info.st_ino)};
}

int delete_file(const std::wstring& path) { return ::unlink(to_utf8(path).c_str()) == 0 ? 0 : errno; }

}  // namespace corvasta
