#pragma once
// Small file-system pieces shared by everything that rewrites a file of the user's (the
// settings file, a folder's .hidden list, a text saved from the Test or the Log page): a
// descriptor that closes itself, a write that writes everything, and the replacement of a
// file's contents that never leaves it truncated. Errors are errno values, 0 for success.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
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

// The file that saving to path replaces: the path itself, or the final target of a symbolic
// link, so that the link survives.
std::string replacement_target(const std::string& path);

// Whether a save may replace the existing regular file target (old is its status): 0, or
// EACCES when it has no write bit at all (chmod a-w, which holds for root too), or why the
// user may not write it. A file the user made read-only stays as it is, as it would if it
// were written in place.
int refusal_to_replace(const std::string& target, const struct stat& old);

// The calls that write and sync the new file. The files layer passes those of its table
// (files/system_calls.h), so that a test can make a write fail as a full disk does.
struct ContentWrites {
  ssize_t (*pwrite)(int fd, const void* data, std::size_t length, off_t offset) = ::pwrite;
  int (*fsync)(int fd) = ::fsync;
};
int replace_file_contents(int folder_fd, const std::string& name, const struct stat* old, std::string_view bytes,
                          const ContentWrites& writes);
// replace_file_contents for the file at target (a path, not a link; see
// replacement_target), with its folder opened here.
int replace_file_at(const std::string& target, const struct stat* old, std::string_view bytes,
                    const ContentWrites& writes = {});

}  // namespace corvasta
