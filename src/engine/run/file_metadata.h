#pragma once
// What a new version of a file takes over from the old one besides its content: owner and
// group where allowed, extended attributes (POSIX ACLs among them) and the permission
// bits, owner write added, as cp -a and sed -i keep them. One thread.

#include <string>
#include <vector>

namespace corvasta {

// An extended attribute the file system refused to set on the new file.
struct LostAttribute {
  std::string name;
  int error = 0;
};

// Gives the file open as `to` the metadata of the file open as `from`. Returns an errno
// value when the permission bits could not be set (the new file must then not replace the
// old one), 0 otherwise; each refused attribute is added to lost and the copy goes on.
int copy_metadata(int from, int to, std::vector<LostAttribute>& lost);

}  // namespace corvasta
