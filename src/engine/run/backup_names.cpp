#include "engine/run/backup_names.h"

#include <set>
#include <unordered_map>
#include <utility>

#include "files/absolute_path.h"
#include "files/file_attributes.h"

namespace corvasta {
namespace {

// Never destroyed: the process-wide undo store destroys its commands at exit, after other
// statics may be gone.
struct Index {
  std::unordered_map<std::wstring, std::uint32_t> held;  // with how many holds each
  std::set<HeldBackupNames*> owners;
  std::size_t unreadable = 0;  // owners whose deferred names could not be read
};

Index& index() {
  static auto* names = new Index;
  return *names;
}

using Entry = std::pair<const std::wstring, std::uint32_t>;

// Names are held and asked for as absolute paths: a run given a relative folder names its
// backups relative to the current folder, those read from the journal are absolute.
Entry* add(const std::wstring& name) {
  Entry& entry = *index().held.try_emplace(absolute_path(name), 0).first;
  ++entry.second;
  return &entry;
}

void remove(Entry* entry) {
  if (--entry->second == 0) index().held.erase(index().held.find(entry->first));
}

}  // namespace

HeldBackupNames::HeldBackupNames() { index().owners.insert(this); }

HeldBackupNames::~HeldBackupNames() {
  release_all();
  index().owners.erase(this);
}

void HeldBackupNames::hold(std::size_t file, const std::wstring& name) {
  Entry* entry = add(name);  // before the release, so that a name held again never leaves the index
  Entry*& slot = by_file_[file];
  if (slot != nullptr) remove(slot);
  slot = entry;
}

void HeldBackupNames::release(std::size_t file) {
  const auto found = by_file_.find(file);
  if (found == by_file_.end()) return;
  remove(found->second);
  by_file_.erase(found);
}

void HeldBackupNames::release_all() {
  for (const auto& [file, entry] : by_file_) remove(entry);
  by_file_.clear();
  for (Entry* entry : read_ahead_) remove(entry);
  read_ahead_.clear();
  deferred_ = nullptr;
  if (unreadable_) --index().unreadable;
  unreadable_ = false;
}

void HeldBackupNames::defer(std::function<std::vector<std::wstring>()> read_names) {
  deferred_ = std::move(read_names);
}

void HeldBackupNames::read_deferred() {
  if (!deferred_) return;
  const auto read_names = std::exchange(deferred_, nullptr);
  try {
    for (const std::wstring& name : read_names()) read_ahead_.push_back(add(name));
  } catch (const std::exception&) {
    unreadable_ = true;  // a record that cannot be read keeps every name
    ++index().unreadable;
  }
}

namespace BackupNames {

bool in_use(const std::wstring& name) {
  return index().unreadable > 0 || index().held.count(absolute_path(name)) != 0;
}

void read_deferred_names() {
  for (HeldBackupNames* owner : index().owners) owner->read_deferred();
}

bool owned_by_a_run(const std::wstring& name) {
  read_deferred_names();
  return in_use(name);
}

bool is_recorded_backup(const std::wstring& path) { return named_like_a_backup(path) && owned_by_a_run(path); }

}  // namespace BackupNames
}  // namespace corvasta
