#pragma once
// Small file-system pieces shared by everything that rewrites a file of the user's
// (the settings file, a folder's .hidden list): a descriptor that closes itself, a write
// that writes everything, and the replacement of a file's contents that never leaves it
// truncated. Errors are errno values, 0 for success.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

namespace corvasta {

// Closes a descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes all of bytes at the descriptor's position; false (errno set) on failure.
bool write_all(int fd, std::string_view bytes);

// Replaces the file `name` of the folder open as folder_fd with bytes: they go to a new
// file in the same folder (made with O_EXCL, given old's owner where allowed and its
// permission bits), which is synced and renamed over the name, and then the folder is
// synced. A reader sees the old contents or the new, never a part. old is the current
// file's status, null when there is none. On failure the new file is removed.
// The new file is written without a name where the file system allows (a crash leaves
// nothing behind) and named only just before the rename.
int replace_file_contents(int folder_fd, const std::string& name, const struct stat* old, std::string_view bytes);

}  // namespace corvasta
