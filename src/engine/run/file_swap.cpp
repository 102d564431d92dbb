#include "engine/run/file_swap.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "config/file_replace.h"
#include "config/utf8_text.h"
#include "engine/run/file_metadata.h"
#include "files/file_attributes.h"
#include "files/system_calls.h"

namespace corvasta {
namespace {

constexpr std::size_t suffix_bytes = 3;  // "-" and two digits

// Cuts text so that its UTF-8 form has at most max_bytes, at a character boundary.
std::wstring cut_to_bytes(const std::wstring& text, std::size_t max_bytes) {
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

// The eleven candidate names of path's backups, in order.
std::vector<std::wstring> backup_candidates(const std::wstring& path) {
  std::wstring base = path;
  const auto slash = base.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"" : base.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? base : base.substr(slash + 1);
  if (to_utf8(name).size() + suffix_bytes > NAME_MAX) base = folder + cut_to_bytes(name, NAME_MAX - suffix_bytes);
  if (to_utf8(base).size() + suffix_bytes >= PATH_MAX) base = cut_to_bytes(base, PATH_MAX - suffix_bytes - 1);
  base += L"-";
  std::vector<std::wstring> candidates;
  for (int n = 0; n <= 10; ++n) {
    wchar_t digits[8];
    std::swprintf(digits, 8, L"%02d", n);
    candidates.push_back(base + digits);
  }
  return candidates;
}

// Errors of a hard link or an exchange on a file system that cannot make one.
bool unsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS || error == EINVAL;
}

// A name "TMP<unique>.TMP" in folder that does not exist yet.
std::wstring fresh_temp_name(const std::wstring& folder) {
  static std::minstd_rand random(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr)));
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    std::string unique;
    for (int i = 0; i < 6; ++i) unique += letters[random() % (sizeof letters - 1)];
    const std::wstring name = folder + L"/TMP" + from_utf8(unique) + L".TMP";
    if (!name_exists(name)) return name;
  }
}

// Renames from to to, failing when to exists. Where the file system cannot rename that
// way (NFS, sshfs), a hard link and an unlink do the same; an unlink that fails (the file
// system gone) fails the rename, with the new link taken away again where it can be.
int rename_no_replace(const std::wstring& from, const std::wstring& to) {
  const std::string source = to_utf8(from), target = to_utf8(to);
  if (system_calls().renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  if (system_calls().linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 0) != 0) return errno;
  if (system_calls().unlink(source.c_str()) == 0) return 0;
  const int error = errno;
  system_calls().unlink(target.c_str());
  return error;
}

// Whether nothing has the name on the file system of device. On a network file system gone
// away a name cannot be asked, or, where the mount was taken away, is looked up in the
// folder it was mounted on: either way it may still be taken on the server.
bool known_absent(const std::wstring& name, std::uint64_t device) {
  struct stat info {};
  if (::lstat(to_utf8(name).c_str(), &info) == 0 || errno != ENOENT) return false;
  return ::stat(to_utf8(folder_of(name)).c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == device;
}

SwapFailure failed_swap(int error, std::wstring name, const std::wstring& backup, std::uint64_t device) {
  return SwapFailure{error, std::move(name), !known_absent(backup, device)};
}

// Copies the whole content of one open file into another, from their starts.
int copy_contents(int from, int to) {
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = system_calls().pwrite(to, buffer + done, static_cast<std::size_t>(got - done), offset + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
    offset += got;
  }
}

// Gives a file without a name the name `name`, which must not exist. Where the file system
// refuses the link, its content and metadata are copied into a named file, which is then
// renamed to `name`.
int link_unnamed(const TempFile& temp, const std::wstring& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(temp.fd);
  if (system_calls().linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to_utf8(name).c_str(), AT_SYMLINK_FOLLOW) == 0)
    return 0;
  const int link_error = errno;
  if (!unsupported(link_error) && link_error != ENOENT) return link_error;
  std::string pattern = to_utf8(temp.folder) + "/TMPXXXXXX.TMP";
  FileDescriptor copy(::mkostemps(pattern.data(), 4, O_CLOEXEC));
  if (copy.get() < 0) return errno;
  const std::wstring copy_name = from_utf8(pattern);
  std::vector<LostAttribute> ignored;  // copied from a file that already holds them all
  int error = copy_contents(temp.fd, copy.get());
  if (error == 0) error = copy_metadata(temp.fd, copy.get(), ignored);
  if (error == 0 && system_calls().fsync(copy.get()) != 0) error = errno;
  if (error == 0) error = rename_no_replace(copy_name, name);
  if (error != 0) delete_file(copy_name);
  return error;
}

// Gives the old version at path the name backup (a hard link, or a rename that refuses to
// replace where links are not supported).
int keep_as_backup(const std::wstring& path, const std::wstring& backup, bool& linked) {
  const std::string from = to_utf8(path), to = to_utf8(backup);
  linked = system_calls().linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
  if (linked) return 0;
  const int link_error = errno;
  if (!unsupported(link_error)) return link_error;
  return rename_no_replace(path, backup);
}

// Swap for file systems that cannot exchange two names: the new file, now at backup,
// steps aside to a fresh name; the old version gets the backup name; the new file is
// renamed over path. Every failure puts things back as they were, as far as the file
// system still answers.
std::optional<SwapFailure> swap_by_renames(const std::wstring& path, const std::wstring& backup,
                                           std::uint64_t device) {
  const std::wstring aside = fresh_temp_name(folder_of(backup));
  if (const int error = rename_no_replace(backup, aside)) {
    delete_file(backup);
    return failed_swap(error, path, backup, device);
  }
  bool linked = false;
  if (const int error = keep_as_backup(path, backup, linked)) {
    delete_file(aside);
    return failed_swap(error, path, backup, device);
  }
  if (system_calls().renameat2(AT_FDCWD, to_utf8(aside).c_str(), AT_FDCWD, to_utf8(path).c_str(), 0) != 0) {
    const int error = errno;
    if (linked)
      delete_file(backup);
    else
      rename_no_replace(backup, path);  // the path is free: nothing can be overwritten
    delete_file(aside);
    return failed_swap(error, aside, backup, device);
  }
  return std::nullopt;
}

}  // namespace

bool name_exists(const std::wstring& path) {
  struct stat info {};
  return ::lstat(to_utf8(path).c_str(), &info) == 0;
}

std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(0, slash);
}

std::optional<std::wstring> MakeBackupName(const std::wstring& path) {
  for (const std::wstring& candidate : backup_candidates(path))
    if (!name_exists(candidate)) return candidate;
  return std::nullopt;
}

std::vector<std::wstring> backup_names_of(const std::wstring& path) { return backup_candidates(path); }

std::wstring resolve_target(const std::wstring& path) {
  const std::string native = to_utf8(path);
  struct stat info {};
  if (::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(native.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::wstring target = from_utf8(resolved);
  ::free(resolved);
  return target;
}

TempFile create_unnamed_temp_file(const std::wstring& folder) {
  TempFile temp;
  temp.folder = folder;
  temp.fd = system_calls().open(to_utf8(folder).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (temp.fd < 0) temp.error = errno;
  return temp;
}

TempFile create_temp_file(const std::wstring& folder) {
  TempFile temp = create_unnamed_temp_file(folder);
  // Kernels and file systems without unnamed files refuse the flag in one of these ways.
  if (temp.fd >= 0 || (temp.error != EOPNOTSUPP && temp.error != EISDIR && temp.error != EINVAL)) return temp;
  temp.error = 0;
  std::string pattern = to_utf8(folder) + "/TMPXXXXXX.TMP";
  temp.fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (temp.fd < 0)
    temp.error = errno;
  else
    temp.path = from_utf8(pattern);
  return temp;
}

std::optional<SwapFailure> swap_in(TempFile& temp, const std::wstring& path, const std::wstring& backup,
                                   std::uint64_t device) {
  // First the new file takes the backup's name (listed as hidden already) ...
  const int placed = temp.named() ? rename_no_replace(temp.path, backup) : link_unnamed(temp, backup);
  if (placed != 0) return failed_swap(placed, path, backup, device);
  if (temp.named()) temp.path.clear();
  // ... then it trades places with the old version in one step: no moment without a file
  // at path, and the backup holds the old version from the moment it holds anything old.
  if (system_calls().renameat2(AT_FDCWD, to_utf8(path).c_str(), AT_FDCWD, to_utf8(backup).c_str(),
                               RENAME_EXCHANGE) == 0)
    return std::nullopt;
  const int error = errno;
  if (unsupported(error)) return swap_by_renames(path, backup, device);
  delete_file(backup);
  return failed_swap(error, path, backup, device);
}

int rename_file(const std::wstring& from, const std::wstring& to) {
  return system_calls().renameat2(AT_FDCWD, to_utf8(from).c_str(), AT_FDCWD, to_utf8(to).c_str(), 0) == 0 ? 0
                                                                                                           : errno;
}

int restore_backup(const std::wstring& backup, const std::wstring& path) {
  if (const int error = rename_file(backup, path)) return error;
  struct stat left {}, now {};
  if (::lstat(to_utf8(backup).c_str(), &left) != 0 || ::lstat(to_utf8(path).c_str(), &now) != 0) return 0;
  if (left.st_dev != now.st_dev || left.st_ino != now.st_ino) return 0;
  return delete_file(backup);
}

int delete_file(const std::wstring& path) { return system_calls().unlink(to_utf8(path).c_str()) == 0 ? 0 : errno; }

int sync_folder(const std::wstring& folder) {
  FileDescriptor fd(::open(to_utf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  return system_calls().fsync(fd.get()) == 0 ? 0 : errno;
}

}  // namespace corvasta
