#pragma once
// The system calls through which Replace All puts a new version of a file in place. The
// program always uses the real ones; a test may replace an entry to make one step fail
// and check that every file still holds its old or its new content. One thread.

#include <sys/types.h>

#include <cstddef>

namespace corvasta {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*linkat)(int old_folder, const char* old_path, int new_folder, const char* new_path, int flags);
  int (*renameat2)(int old_folder, const char* old_path, int new_folder, const char* new_path, unsigned flags);
  int (*fsync)(int fd);
  ssize_t (*pwrite)(int fd, const void* data, std::size_t length, off_t offset);
  int (*fchmod)(int fd, mode_t mode);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
};

// The calls in use: the system's own unless a test has replaced some.
SystemCalls& system_calls();
// The system's own calls, for restoring the table.
const SystemCalls& real_system_calls();

}  // namespace corvasta
