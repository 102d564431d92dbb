/*
 * Keeps the most-recently-used folder list in entries_. load fills it from the stored slots; add
 * puts a folder at the front and trims the list to capacity; stored_slots pads it back to eight
 * slots for saving. abbreviate shortens a path to the root marker, an ellipsis and as many
 * trailing names as fit. menu_text numbers the shortened path and doubles each ampersand for the
 * menu.
 */
#include "app/recent_folder_list.h"

#include <algorithm>

namespace corvasta {

void RecentFolderList::load(const std::vector<std::wstring>& stored) {
  entries_.clear();
  for (const std::wstring& folder : stored) {
    // Stops once eight entries are kept; empty slots are skipped and do not count toward the
    // eight.
    if (entries_.size() == capacity) break;
    if (!folder.empty()) entries_.push_back(folder);
  }
}

std::vector<std::wstring> RecentFolderList::stored_slots() const {
  std::vector<std::wstring> all = entries_;
  all.resize(capacity);
  return all;
}

void RecentFolderList::add(const std::wstring& folder) {
  if (folder.empty()) return;
  // Removing any earlier copy keeps each folder listed once. The comparison is exact, so two
  // spellings of one path, such as one with a trailing slash, are both kept.
  std::erase(entries_, folder);
  entries_.insert(entries_.begin(), folder);
  if (entries_.size() > capacity) entries_.resize(capacity);
}

std::wstring RecentFolderList::abbreviate(const std::wstring& folder, std::size_t length) {
  static const std::wstring ellipsis = L"...";
  if (folder.size() <= length) return folder;
  // Trailing folder names, as many as fit after "/...".
  std::wstring trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == L'/') trimmed.pop_back();
  const std::wstring head = trimmed.starts_with(L'/') ? L"/" + ellipsis : ellipsis;
  std::size_t cut = trimmed.rfind(L'/');
  if (cut == std::wstring::npos || trimmed.size() - cut + head.size() > length) {
    // Not even the last name fits: its start and an ellipsis.
    const std::wstring last = cut == std::wstring::npos ? trimmed : trimmed.substr(cut + 1);
    // With length 30, a 40-character last name becomes its first 27 characters followed by "...".
    return last.size() <= length ? last : last.substr(0, length - ellipsis.size()) + ellipsis;
  }
  for (;;) {
    const std::size_t before = cut == 0 ? std::wstring::npos : trimmed.rfind(L'/', cut - 1);
    if (before == std::wstring::npos || trimmed.size() - before + head.size() > length) break;
    cut = before;
  }
  return head + trimmed.substr(cut);
}

std::wstring RecentFolderList::menu_text(std::size_t index, const std::wstring& folder) {
  std::wstring shown;
  for (const wchar_t c : abbreviate(folder)) {
    if (c == L'&') shown += L'&';
    shown += c;
  }
  return L"&" + std::to_wstring(index + 1) + L" " + shown;
}

RecentFolderList& recent_folder_list() {
  static RecentFolderList list;
  return list;
}

}  // namespace corvasta
