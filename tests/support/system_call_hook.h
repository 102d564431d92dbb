#pragma once
// Routes the system calls of the swap through a test's hook while it lives, so a test can
// make any step fail (or look at the disk just before it) and check what is left.

#include <functional>

namespace corvasta::test {

enum class SysCall {
  open_unnamed,       // open with O_TMPFILE
  link_unnamed,       // linkat of a file without a name (through /proc/self/fd)
  link,               // linkat of a named file
  rename_no_replace,  // renameat2 with RENAME_NOREPLACE
  exchange,           // renameat2 with RENAME_EXCHANGE
  rename,             // renameat2 without flags
  fsync,
  write,              // pwrite
  fchmod,
  set_attribute,      // fsetxattr
  replace_list,       // the replacement of a folder's .hidden (path: its name in the folder)
  unlink,             // the deletion of a name of the swap (a temporary file's, a backup's)
};

class SystemCallHook {
 public:
  // hook gets the call and its path (the new name of a link or rename, the path opened,
  // the attribute name set; null otherwise) and returns an errno value to make the call
  // fail, 0 to let it run.
  using Hook = std::function<int(SysCall call, const char* path)>;
  // A hold is asked before the hook, by every thread at once (it must be thread-safe): it
  // may keep a call waiting, to make a slow disk, while other calls go on.
  using Hold = std::function<void(SysCall call, const char* path)>;
  explicit SystemCallHook(Hook hook, Hold hold = nullptr);
  ~SystemCallHook();
  SystemCallHook(const SystemCallHook&) = delete;
  SystemCallHook& operator=(const SystemCallHook&) = delete;
};

}  // namespace corvasta::test
