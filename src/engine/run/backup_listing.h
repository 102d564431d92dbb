#pragma once
// Hides a run's backups before they exist: a backup's name is listed in its folder's
// .hidden before the old version takes it, so a run that is killed never leaves a visible
// backup that a later run would take for a file of the user's. To keep one write of
// .hidden per folder, the names that a folder's prepared files will take are listed in
// one go, ahead, while the run prepares the next folder; names listed that no backup took
// are taken out again when the run's swaps leave the folder (a crash merely leaves such a
// name listed; a failure to take one out is tried again when the run ends). The writes of .hidden happen on one helper thread, one after another in the
// order they were asked for (folders may share one list through a link), and a swap waits
// until the write that lists its backup is done. Owned by one run; used from one thread.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/run/helper_threads.h"
#include "files/file_attributes.h"

namespace corvasta {

class BackupListing {
 public:
  BackupListing() = default;
  ~BackupListing() { finish(); }
  BackupListing(const BackupListing&) = delete;
  BackupListing& operator=(const BackupListing&) = delete;

  // Lists names (the backups the prepared files of one folder will take) without waiting.
  // The ticket is done once the list is written, or could not be; none for no names.
  HelperThreads::Ticket list_ahead(std::vector<std::wstring> names);
  // Makes sure backup is listed before its swap: waits for a listing ahead that holds it,
  // or lists it now (and, with it, the names in upcoming of the same folder). False when
  // it could not be listed: the backup will be visible; the run goes on.
  bool before_swap(const std::wstring& backup, const std::function<std::vector<std::wstring>()>& upcoming);
  // The backup now exists under its listed name.
  void swapped(const std::wstring& backup);
  // The swaps are done in folder: takes out the names listed for it that no backup took.
  void leave(const std::wstring& folder);
  // The run ends: takes out every name listed that no backup took.
  void finish();

 private:
  // The names this run added are known by the list they went to, not by their folder
  // alone: folders that share one list share its names, and only those.
  using Place = hidden_list_place;
  using Added = std::vector<std::pair<std::wstring, Place>>;
  // A write of .hidden handed to the lane (its ticket gives 0 when every name is listed);
  // added is filled there with the names that were not listed before and now are.
  struct Listing {
    HelperThreads::Ticket written;
    std::set<std::wstring> names;
    std::shared_ptr<Added> added;
  };
  Listing submit(std::vector<std::wstring> names);
  // Takes in the results of the listings ahead up to and including the one holding name
  // (all of them for an empty name), waiting for them.
  void collect(const std::wstring& name);
  // Takes out the names that no backup took, of one folder or (empty) of all.
  void take_out(const std::wstring& folder);

  std::map<std::wstring, Place> waiting_;  // names this run added that no backup has yet
  // Names whose taking out failed, tried again when the run ends; filled on the lane.
  std::shared_ptr<std::vector<std::wstring>> not_taken_out_ = std::make_shared<std::vector<std::wstring>>();
  std::deque<Listing> ahead_;       // listings whose results are not taken in yet
  HelperThreads lane_;
};

}  // namespace corvasta
