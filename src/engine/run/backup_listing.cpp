#include "engine/run/backup_listing.h"

#include <errno.h>

#include <algorithm>
#include <utility>

#include "engine/run/file_swap.h"
#include "files/file_attributes.h"

namespace corvasta {
namespace {

std::wstring name_of(const std::wstring& path) {
  const auto slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

BackupListing::Listing BackupListing::submit(std::vector<std::wstring> names) {
  Listing listing;
  listing.names.insert(names.begin(), names.end());
  listing.added = std::make_shared<Added>();
  listing.written = lane_.submit(std::function<int()>([names = std::move(names), added = listing.added] {
    std::vector<std::wstring> paths;
    const bool listed = hide_files(names, &paths);
    std::map<std::wstring, Place> places;  // of each folder, asked once
    for (std::wstring& path : paths) {
      const std::wstring folder = folder_of(path);
      if (places.count(folder) == 0) places[folder] = hidden_list_place_of(folder);
      added->emplace_back(std::move(path), places[folder]);
    }
    return listed ? 0 : EIO;
  }));
  return listing;
}

HelperThreads::Ticket BackupListing::list_ahead(std::vector<std::wstring> names) {
  if (names.empty()) return nullptr;
  ahead_.push_back(submit(std::move(names)));
  return ahead_.back().written;
}

void BackupListing::collect(const std::wstring& name) {
  auto last = ahead_.end();
  if (!name.empty()) {
    last = std::find_if(ahead_.begin(), ahead_.end(), [&](const Listing& l) { return l.names.count(name) != 0; });
    if (last == ahead_.end()) return;
    ++last;
  }
  for (auto listing = ahead_.begin(); listing != last; ++listing) {
    listing->written->wait();
    waiting_.insert(listing->added->begin(), listing->added->end());
  }
  ahead_.erase(ahead_.begin(), last);
}

bool BackupListing::before_swap(const std::wstring& backup,
                                const std::function<std::vector<std::wstring>()>& upcoming) {
  const std::wstring folder = folder_of(backup);
  collect(backup);
  if (waiting_.count(backup) != 0) return true;
  std::vector<std::wstring> names{backup};
  for (const std::wstring& name : upcoming())
    if (folder_of(name) == folder && waiting_.count(name) == 0) names.push_back(name);
  Listing now = submit(std::move(names));
  const bool written = now.written->wait() == 0;
  waiting_.insert(now.added->begin(), now.added->end());
  // Listed before (by an earlier run that crashed) counts as listed.
  return waiting_.count(backup) != 0 || (written && is_listed_hidden(backup));
}

void BackupListing::swapped(const std::wstring& backup) { waiting_.erase(backup); }

void BackupListing::leave(const std::wstring& folder) {
  take_out(folder);
  // Names of backups gone since (restored or deleted by hand) go too; not those this run
  // listed ahead for backups still to come, whose files do not exist yet.
  std::set<std::wstring> pending;
  for (const auto& [name, place] : waiting_) pending.insert(name);
  for (const Listing& listing : ahead_) pending.insert(listing.names.begin(), listing.names.end());
  lane_.submit([folder, pending = std::move(pending)] {
    std::vector<std::wstring> gone = gone_backup_names(folder);
    std::erase_if(gone, [&](const std::wstring& name) { return pending.count(name) != 0; });
    if (!gone.empty()) unhide_files(gone);
  });
}

void BackupListing::finish() {
  take_out(L"");
  lane_.drain();
  // A list that could not be written a moment ago (a disk that was full) may be now.
  std::vector<std::wstring> again;
  again.swap(*not_taken_out_);
  if (!again.empty()) unhide_files(again);
}

void BackupListing::take_out(const std::wstring& folder) {
  const auto unused = [&](const std::wstring& name) { return folder.empty() || folder_of(name) == folder; };
  const auto lists_unused = [&](const Listing& listing) {
    return std::any_of(listing.names.begin(), listing.names.end(), unused);
  };
  const auto waits_unused = [&](const auto& entry) { return unused(entry.first); };
  if (std::none_of(waiting_.begin(), waiting_.end(), waits_unused) &&
      std::none_of(ahead_.begin(), ahead_.end(), lists_unused))
    return;
  // The names go out after every listing asked for so far. A later folder whose .hidden is
  // the same file (a link), or a later visit of this one, may have listed the same names
  // ahead: those are listed again before their swaps.
  collect(L"");
  std::vector<std::wstring> names;
  std::set<std::pair<Place, std::wstring>> taken_out;  // by list and name
  for (const auto& [name, place] : waiting_)
    if (unused(name)) {
      names.push_back(name);
      taken_out.emplace(place, name_of(name));
    }
  // A name taken out of a list is gone for every folder that shares the list: those are
  // listed again before their swaps. A name of another list stays as it is.
  std::erase_if(waiting_, [&](const auto& entry) { return taken_out.count({entry.second, name_of(entry.first)}) != 0; });
  if (names.empty()) return;
  lane_.submit([names = std::move(names), failed = not_taken_out_] {
    if (!unhide_files(names)) failed->insert(failed->end(), names.begin(), names.end());
  });
}

}  // namespace corvasta
