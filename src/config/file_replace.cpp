#include "config/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace corvasta {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

namespace {

// A new file for the contents in the folder: without a name (O_TMPFILE) where the file
// system allows, so that a crash while it is written and synced leaves nothing behind;
// otherwise under the name temporary, made with O_EXCL.
int open_new_file(int folder_fd, const std::string& name, std::string& temporary, bool& named) {
  static std::atomic<unsigned> counter{0};
  named = false;
  const int unnamed = ::openat(folder_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);  // less the umask
  if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return unnamed;
  named = true;
  // O_EXCL: a name that exists (another instance writing at this moment) is never reused.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes all of bytes from the file's start.
bool write_all_at_start(int fd, std::string_view bytes, const ContentWrites& writes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t written = writes.pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

// Gives an unnamed file a fresh temporary name in the folder, just before it is renamed.
int name_new_file(int fd, int folder_fd, const std::string& name, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = name + ".tmp-" + std::to_string(::getpid()) + "-n" + std::to_string(counter++);
    if (::linkat(AT_FDCWD, proc.c_str(), folder_fd, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

int replace_file_contents(int folder_fd, const std::string& name, const struct stat* old, std::string_view bytes) {
  return replace_file_contents(folder_fd, name, old, bytes, ContentWrites{});
}

int replace_file_contents(int folder_fd, const std::string& name, const struct stat* old, std::string_view bytes,
                          const ContentWrites& writes) {
  std::string temporary;
  bool named = false;
  const int raw = open_new_file(folder_fd, name, temporary, named);
  if (raw < 0) return errno;
  FileDescriptor fd(raw);
  if (old != nullptr) {
    // Owner first: changing it may clear the set-id bits that the mode then restores.
    // Where changing the owner is not allowed, the new file stays the user's own.
    [[maybe_unused]] const int owner_kept = ::fchown(fd.get(), old->st_uid, old->st_gid);
    ::fchmod(fd.get(), old->st_mode & 07777);
  }
  int error = 0;
  if (!write_all_at_start(fd.get(), bytes, writes) || writes.fsync(fd.get()) != 0) error = errno;
  if (error == 0 && !named) {
    error = name_new_file(fd.get(), folder_fd, name, temporary);
    named = error == 0;
  }
  // Renamed at once after it is named, and closed only then: a process killed between the
  // two leaves the temporary name behind, so nothing may stand between them.
  if (error == 0 && ::renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) != 0) error = errno;
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error != 0) {
    if (named) ::unlinkat(folder_fd, temporary.c_str(), 0);
    return error;
  }
  // The rename is done; a folder that can't be synced only weakens the guarantee.
  ::fsync(folder_fd);
  return 0;
}

std::string replacement_target(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return path;
}

int refusal_to_replace(const std::string& target, const struct stat& old) {
  if ((old.st_mode & 0222) == 0) return EACCES;
  return ::access(target.c_str(), W_OK) == 0 ? 0 : errno;
}

int replace_file_at(const std::string& target, const struct stat* old, std::string_view bytes,
                    const ContentWrites& writes) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const FileDescriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return errno;
  return replace_file_contents(folder_fd.get(), target.substr(slash + 1), old, bytes, writes);
}

}  // namespace corvasta
