/*
 * Swaps the engine's system call table for wrappers that ask a test's hook before making the real
 * call through real_system_calls(), and puts the real table back on destruction. Each wrapper maps
 * its call to a SysCall and passes the path named for it; a refused call fails with the hook's
 * errno and the real call is skipped. The hook and hold sit in globals, so a second SystemCallHook
 * replaces the first's functions and either destructor restores the real table.
 */
#include "support/system_call_hook.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include <cstring>
#include <mutex>

#include "files/system_calls.h"

namespace corvasta::test {
namespace {

// The wrappers are plain functions, so they reach the test's functions through these globals.
SystemCallHook::Hook g_hook;
SystemCallHook::Hold g_hold;

// Asks the hook; true (errno set) when the call is to fail. Syncs come from helper threads:
// the hook is asked by one thread at a time.
bool refused(SysCall call, const char* path) {
  // The hold runs before the lock, so a hold that sleeps delays only its own thread while other
  // calls go on; the hook itself is called under the mutex.
  if (g_hold) g_hold(call, path);
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> lock(one_at_a_time);
  if (!g_hook) return false;
  const int error = g_hook(call, path);
  if (error == 0) return false;
  // A hook returning ENOSPC for fsync makes hooked_fsync return -1 with errno ENOSPC, as the real
  // call would fail.
  errno = error;
  return true;
}

int hooked_open(const char* path, int flags, mode_t mode) {
  // O_TMPFILE spans more than one flag bit, so the whole mask must match; other opens go straight
  // to the real call.
  if ((flags & O_TMPFILE) == O_TMPFILE && refused(SysCall::open_unnamed, path)) return -1;
  return real_system_calls().open(path, flags, mode);
}

int hooked_linkat(int old_folder, const char* old_path, int new_folder, const char* new_path, int flags) {
  // "/proc/self/fd/" is 14 characters; a file made with O_TMPFILE gets its name through such a
  // path.
  const bool unnamed = std::strncmp(old_path, "/proc/self/fd/", 14) == 0;
  if (refused(unnamed ? SysCall::link_unnamed : SysCall::link, new_path)) return -1;
  return real_system_calls().linkat(old_folder, old_path, new_folder, new_path, flags);
}

int hooked_renameat2(int old_folder, const char* old_path, int new_folder, const char* new_path, unsigned flags) {
  // RENAME_EXCHANGE is tested first, so flags holding both count as an exchange.
  const SysCall call = (flags & RENAME_EXCHANGE)    ? SysCall::exchange
                       : (flags & RENAME_NOREPLACE) ? SysCall::rename_no_replace
                                                    : SysCall::rename;
  if (refused(call, new_path)) return -1;
  return real_system_calls().renameat2(old_folder, old_path, new_folder, new_path, flags);
}

int hooked_fsync(int fd) { return refused(SysCall::fsync, nullptr) ? -1 : real_system_calls().fsync(fd); }

ssize_t hooked_pwrite(int fd, const void* data, std::size_t length, off_t offset) {
  return refused(SysCall::write, nullptr) ? -1 : real_system_calls().pwrite(fd, data, length, offset);
}

int hooked_fchmod(int fd, mode_t mode) {
  return refused(SysCall::fchmod, nullptr) ? -1 : real_system_calls().fchmod(fd, mode);
}

int hooked_fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  if (refused(SysCall::set_attribute, name)) return -1;
  return real_system_calls().fsetxattr(fd, name, value, size, flags);
}

int hooked_replace_list(int folder_fd, const std::string& name, const struct stat* old, std::string_view bytes) {
  // replace_list reports failure by returning the errno value, not -1.
  if (refused(SysCall::replace_list, name.c_str())) return errno;
  return real_system_calls().replace_list(folder_fd, name, old, bytes);
}

int hooked_unlink(const char* path) { return refused(SysCall::unlink, path) ? -1 : real_system_calls().unlink(path); }

}  // namespace

SystemCallHook::SystemCallHook(Hook hook, Hold hold) {
  g_hook = std::move(hook);
  g_hold = std::move(hold);
  // The wrappers are listed in the order of SystemCalls' members.
  system_calls() = SystemCalls{hooked_open,   hooked_linkat,    hooked_renameat2,    hooked_fsync, hooked_pwrite,
                               hooked_fchmod, hooked_fsetxattr, hooked_replace_list, hooked_unlink};
}

SystemCallHook::~SystemCallHook() {
  system_calls() = real_system_calls();
  g_hook = nullptr;
  g_hold = nullptr;
}

}  // namespace corvasta::test
