#include "engine/run/file_metadata.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

#include "files/system_calls.h"

namespace corvasta {
namespace {

// The names of the file's extended attributes; none where the file system has none.
std::vector<std::string> attribute_names(int fd) {
  std::vector<char> buffer;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) return {};
    buffer.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return {};
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += names.back().size() + 1)
      names.emplace_back(buffer.data() + at);
    return names;
  }
}

// Copies one attribute; an errno value when it could not be set.
int copy_attribute(int from, int to, const std::string& name) {
  std::vector<char> value;
  for (;;) {
    const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return errno;
    value.resize(static_cast<std::size_t>(got));
    break;
  }
  return system_calls().fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

}  // namespace

int copy_metadata(int from, int to, std::vector<LostAttribute>& lost) {
  struct stat original {};
  if (::fstat(from, &original) != 0) return errno;
  // Owner first: changing it may clear set-id bits. Where it is not allowed the new file
  // stays the user's own, with the old group if the user belongs to it.
  if (::fchown(to, original.st_uid, original.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(to, static_cast<uid_t>(-1), original.st_gid);
  }
  for (const std::string& name : attribute_names(from))
    if (const int error = copy_attribute(from, to, name)) lost.push_back({name, error});
  // The bits last: they also set the owner, mask and other entries of a copied ACL.
  if (system_calls().fchmod(to, (original.st_mode & 0777) | S_IWUSR) != 0) return errno;
  return 0;
}

}  // namespace corvasta
