#pragma once
// The Recent Folder list of the File menu: at most eight folders, the newest first, kept in
// the settings record (read at start-up, all eight slots written back at exit). A folder
// already listed moves to the top. Menu texts are numbered and shortened to 30 characters.
// User-interface thread only.

#include <cstddef>
#include <string>
#include <vector>

namespace corvasta {

class RecentFolderList {
 public:
  static constexpr std::size_t capacity = 8;
  static constexpr std::size_t display_length = 30;

  // Takes the stored entries in order, at most eight, skipping empty ones.
  void load(const std::vector<std::wstring>& stored);
  // All eight slots, empty ones included, as the settings record keeps them.
  std::vector<std::wstring> stored_slots() const;
  void add(const std::wstring& folder);
  const std::vector<std::wstring>& entries() const { return entries_; }

  // "&1 " and the folder shortened to display_length characters (the root, "..." and the
  // trailing folder names that fit); "&" in a name is doubled so it shows.
  static std::wstring menu_text(std::size_t index, const std::wstring& folder);
  static std::wstring abbreviate(const std::wstring& folder, std::size_t length = display_length);

 private:
  std::vector<std::wstring> entries_;
};

// The process-wide list.
RecentFolderList& recent_folder_list();

}  // namespace corvasta
