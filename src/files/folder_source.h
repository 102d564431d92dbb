#pragma once
// The folder selector as the rest of the program sees it: which folders are checked, which
// one is current, and the two ways to move it. Published by the folder tree while it exists
// (null otherwise; callers then do nothing). User-interface thread only.

#include <cstddef>
#include <string>
#include <vector>

namespace corvasta {

class folder_source {
 public:
  virtual ~folder_source() = default;
  // Appends the path of every checked folder, in the order they were checked (a fixed
  // order for a given set of checks). Each folder stands for itself, not its subfolders.
  virtual void checked_paths(std::vector<std::wstring>& paths) = 0;
  virtual std::size_t checked_count() = 0;
  // The selected folder, empty when none is selected.
  virtual std::wstring current_path() = 0;
  // Selects the folder, expanding the tree down to it and the folder itself. False (the
  // selection left as it was) when the folder is not in the tree.
  virtual bool select_folder(const std::wstring& path) = 0;
  // Rebuilds the tree from the root; every check is cleared.
  virtual void refresh_tree() = 0;
};

folder_source* the_folder_source();
void publish_folder_source(folder_source* source);

}  // namespace corvasta
