#pragma once
// The system calls through which Replace All puts a new version of a file in place, and the
// replacement of a folder's .hidden list. The program always uses the real ones; a test may
// replace an entry to make one step fail (or wait) and check that every file still holds
// its old or its new content. Set while no run is going on; helper threads call them.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace corvasta {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*linkat)(int old_folder, const char* old_path, int new_folder, const char* new_path, int flags);
  int (*renameat2)(int old_folder, const char* old_path, int new_folder, const char* new_path, unsigned flags);
  int (*fsync)(int fd);
  ssize_t (*pwrite)(int fd, const void* data, std::size_t length, off_t offset);
  int (*fchmod)(int fd, mode_t mode);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
  // replace_file_contents, for the .hidden lists: an errno value, 0 on success.
  int (*replace_list)(int folder_fd, const std::string& name, const struct stat* old, std::string_view bytes);
  int (*unlink)(const char* path);
};

// The calls in use: the system's own unless a test has replaced some.
SystemCalls& system_calls();
// The system's own calls, for restoring the table.
const SystemCalls& real_system_calls();

}  // namespace corvasta
