#include "engine/backup_listing.h"

#include "engine/file_swap.h"
#include "files/file_attributes.h"

namespace corvasta {

void BackupListing::before_swap(const std::wstring& backup,
                                const std::function<std::vector<std::wstring>()>& upcoming) {
  if (waiting_.count(backup) != 0) return;
  const std::wstring folder = folder_of(backup);
  if (folder != folder_) {
    finish();
    folder_ = folder;
  }
  std::vector<std::wstring> names{backup};
  for (const std::wstring& name : upcoming())
    if (folder_of(name) == folder && waiting_.count(name) == 0) names.push_back(name);
  std::vector<std::wstring> added;
  hide_files(names, &added);
  waiting_.insert(added.begin(), added.end());
}

void BackupListing::swapped(const std::wstring& backup) { waiting_.erase(backup); }

void BackupListing::finish() {
  if (!waiting_.empty()) unhide_files(std::vector<std::wstring>(waiting_.begin(), waiting_.end()));
  waiting_.clear();
}

}  // namespace corvasta
