/*
 * Holds two tables of system-call pointers: a constant one of the real calls, and a mutable copy
 * returned by system_calls that starts equal to the real one and may be changed by tests.
 */
#include "files/system_calls.h"

#include "config/file_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvasta {
namespace {

int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

const SystemCalls& real_system_calls() {
  static const SystemCalls calls{open_file, ::linkat,     ::renameat2,           ::fsync,  ::pwrite,
                                 ::fchmod,  ::fsetxattr, replace_file_contents, ::unlink};
  return calls;
}

SystemCalls& system_calls() {
  static SystemCalls calls = real_system_calls();
  return calls;
}

}  // namespace corvasta
