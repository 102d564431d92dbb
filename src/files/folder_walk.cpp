/*
 * Collects the folders of a command-line run depth first. folders_to_search trims trailing slashes
 * and passes each given folder to one Walker. The Walker records the folder and remembers its
 * device and inode so that a folder reached again is skipped. It then descends into the subfolders
 * that subfolders_of keeps under the hidden and system option bits. The seen set is shared by all
 * given folders, so overlapping arguments list a folder once.
 */
#include "files/folder_walk.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "config/app_settings.h"
#include "files/file_attributes.h"
#include "config/utf8_text.h"

namespace corvasta {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

class Walker {
 public:
  explicit Walker(std::uint32_t flags) : flags_(flags) {}

  void add(const std::wstring& folder, bool recursive) {
    struct stat info {};
    if (::stat(to_utf8(folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      // Listed without any test for repeats, since there is no device and inode to record for it.
      folders.push_back(folder);  // gathering skips what it cannot read
      return;
    }
    // insert reports false when the pair is already present, for example a symbolic link back to
    // an ancestor; stat follows the link, so the recursion stops there instead of looping.
    if (!seen_.insert({info.st_dev, info.st_ino}).second) return;
    folders.push_back(folder);
    if (!recursive) return;
    // The listing is closed before going down, so deep trees do not pile up open folders.
    for (const std::wstring& subfolder : subfolders_of(folder)) add(subfolder, true);
  }

  std::vector<std::wstring> folders;

 private:
  std::vector<std::wstring> subfolders_of(const std::wstring& folder) const {
    std::vector<std::wstring> subfolders;
    folder_listing listing(folder);
    // A lone "/" keeps its slash, so its child "b" becomes "/b"; "/a" becomes "/a/", giving
    // "/a/b".
    const std::wstring prefix = folder.ends_with(L'/') ? folder : folder + L"/";
    for (std::size_t i = 0; i < listing.size(); ++i) {
      if (!listing.may_be_folder(i)) continue;
      const auto attributes = listing.attributes(i);
      if (!attributes || attributes->kind != file_kind::directory) continue;
      if (attributes->hidden && !(flags_ & option_bit::match_hidden)) continue;
      if (attributes->system && !(flags_ & option_bit::match_system)) continue;
      subfolders.push_back(prefix + listing.name(i));
    }
    return subfolders;
  }

  std::uint32_t flags_;
  std::set<FolderId> seen_;
};

std::wstring without_trailing_slashes(std::wstring folder) {
  while (folder.size() > 1 && folder.ends_with(L'/')) folder.pop_back();
  return folder;
}

}  // namespace

std::vector<std::wstring> folders_to_search(const std::vector<std::wstring>& given, bool recursive,
                                            std::uint32_t option_flags) {
  Walker walker(option_flags);
  for (const std::wstring& folder : given) walker.add(without_trailing_slashes(folder), recursive);
  return walker.folders;
}

}  // namespace corvasta
