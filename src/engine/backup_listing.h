#pragma once
// Hides a run's backups before they exist: a backup's name is listed in its folder's
// .hidden before the old version takes it, so a run that is killed never leaves a visible
// backup that a later run would take for a file of the user's. To keep one write of
// .hidden per folder, the first backup of a folder also lists the names that the next
// files of the folder would get; names listed that no backup took are taken out again
// when the run leaves the folder (a crash merely leaves such a name listed). Owned by one
// run; one thread.

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace corvasta {

class BackupListing {
 public:
  BackupListing() = default;
  ~BackupListing() { finish(); }
  BackupListing(const BackupListing&) = delete;
  BackupListing& operator=(const BackupListing&) = delete;

  // Lists backup (and, when it needs a write anyway, the names in upcoming of the same
  // folder). A name that cannot be listed leaves the backup visible; the run goes on.
  void before_swap(const std::wstring& backup, const std::function<std::vector<std::wstring>()>& upcoming);
  // The backup now exists under its listed name.
  void swapped(const std::wstring& backup);
  // Takes out the names listed in advance that no backup took.
  void finish();

 private:
  std::wstring folder_;
  std::set<std::wstring> waiting_;  // names this run added that no backup has yet
};

}  // namespace corvasta
