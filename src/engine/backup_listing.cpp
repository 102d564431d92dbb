/*
 * Writes and removes names in .hidden files through a helper lane, and tracks which names the run
 * still expects backups to take. Each listing keeps the names it asked for, a shared vector that
 * hide_files fills with what it added, and the ticket of its job. collect waits on those tickets
 * in submission order and moves the added names into waiting_. before_swap must come before a
 * backup's swap and swapped after it. take_out sends the unused names of one folder, or of all
 * folders, back out on the same lane.
 */
#include "engine/backup_listing.h"

#include <algorithm>
#include <utility>

#include "engine/file_swap.h"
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
  listing.added = std::make_shared<std::vector<std::wstring>>();
  // The job holds its own share of added. collect reads added only after waiting on written, so
  // the lane has finished writing it by then.
  listing.written = lane_.submit([names = std::move(names), added = listing.added] { hide_files(names, added.get()); });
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
    // Waits on every listing up to and including the first that names this one. With ahead [{a},
    // {b}, {c}], collect(b) waits for {a} and {b} and leaves {c} queued; an empty name waits for
    // all.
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

void BackupListing::before_swap(const std::wstring& backup,
                                const std::function<std::vector<std::wstring>()>& upcoming) {
  const std::wstring folder = folder_of(backup);
  collect(backup);
  if (waiting_.count(backup) != 0) return;
  std::vector<std::wstring> names{backup};
  for (const std::wstring& name : upcoming())
    if (folder_of(name) == folder && waiting_.count(name) == 0) names.push_back(name);
  Listing now = submit(std::move(names));
  // Waited on here because the name must be listed before the swap creates the backup.
  now.written->wait();
  waiting_.insert(now.added->begin(), now.added->end());
}

void BackupListing::swapped(const std::wstring& backup) { waiting_.erase(backup); }

void BackupListing::leave(const std::wstring& folder) { take_out(folder); }

void BackupListing::finish() { take_out(L""); }

void BackupListing::take_out(const std::wstring& folder) {
  // An empty folder matches every name, which is how finish takes out everything.
  const auto unused = [&](const std::wstring& name) { return folder.empty() || folder_of(name) == folder; };
  const auto lists_unused = [&](const Listing& listing) {
    return std::any_of(listing.names.begin(), listing.names.end(), unused);
  };
  if (std::none_of(waiting_.begin(), waiting_.end(), unused) && std::none_of(ahead_.begin(), ahead_.end(), lists_unused))
    return;
  // The names go out after every listing asked for so far. A later folder whose .hidden is
  // the same file (a link), or a later visit of this one, may have listed the same names
  // ahead: those are listed again before their swaps.
  collect(L"");
  std::vector<std::wstring> names;
  std::set<std::wstring> bare_names;
  for (const std::wstring& name : waiting_)
    if (unused(name)) {
      names.push_back(name);
      bare_names.insert(name_of(name));
    }
  // Removal goes by bare name, so an entry of another folder with the same file name leaves
  // waiting_ too.
  std::erase_if(waiting_, [&](const std::wstring& name) { return bare_names.count(name_of(name)) != 0; });
  if (!names.empty()) lane_.submit([names = std::move(names)] { unhide_files(names); });
}

}  // namespace corvasta
