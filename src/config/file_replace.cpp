#include "config/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

int replace_file_contents(int folder_fd, const std::string& name, const struct stat* old, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int raw = -1;
  // O_EXCL: a name that exists (another instance writing at this moment) is never reused.
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temporary = name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    raw = ::openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (raw < 0 && errno != EEXIST) return errno;
  }
  if (raw < 0) return errno;
  FileDescriptor fd(raw);
  if (old != nullptr) {
    // Owner first: changing it may clear the set-id bits that the mode then restores.
    // Where changing the owner is not allowed, the new file stays the user's own.
    [[maybe_unused]] const int owner_kept = ::fchown(fd.get(), old->st_uid, old->st_gid);
    ::fchmod(fd.get(), old->st_mode & 07777);
  }
  int error = 0;
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) error = errno;
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(folder_fd, temporary.c_str(), 0);
    return error;
  }
  // The rename is done; a folder that can't be synced only weakens the guarantee.
  ::fsync(folder_fd);
  return 0;
}

}  // namespace corvasta
