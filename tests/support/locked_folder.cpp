/*
 * Keeps a folder from taking new entries while the object lives. The constructor removes every
 * write permission and, when running as root, also sets the immutable attribute, because root is
 * not bound by permissions. It then tries to create a file to find out whether the lock holds. The
 * destructor clears the attribute and gives write access back.
 */
#include "support/locked_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>

namespace corvasta::test {
namespace {

bool set_immutable(const std::filesystem::path& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // Reads the current flags so that only the immutable bit changes.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

LockedFolder::LockedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                            std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  if (::geteuid() == 0) immutable_ = set_immutable(folder_, true);
  // Check by trying, whatever the reason it holds.
  const auto probe = folder_ / "probe";
  const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  // Any failure to create the probe counts as locked.
  locked_ = fd < 0;
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
  }
}

LockedFolder::~LockedFolder() {
  if (immutable_) set_immutable(folder_, false);
  // Gives the owner full access rather than restoring the earlier mode.
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

}  // namespace corvasta::test
