#include "engine/run/backup_names.h"

#include <algorithm>
#include <cwctype>
#include <set>
#include <unordered_map>
#include <utility>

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

void add(const std::wstring& name) { ++index().held[name]; }
void remove(const std::wstring& name) {
  auto& held = index().held;
  const auto found = held.find(name);
  if (found != held.end() && --found->second == 0) held.erase(found);
}

}  // namespace

HeldBackupNames::HeldBackupNames() { index().owners.insert(this); }

HeldBackupNames::~HeldBackupNames() {
  release_all();
  index().owners.erase(this);
}

void HeldBackupNames::hold(const std::wstring& name) {
  names_.push_back(name);
  add(name);
}

void HeldBackupNames::release(const std::wstring& name) {
  const auto found = std::find(names_.rbegin(), names_.rend(), name);
  if (found == names_.rend()) return;
  names_.erase(std::next(found).base());
  remove(name);
}

void HeldBackupNames::release_all() {
  for (const std::wstring& name : names_) remove(name);
  names_.clear();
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
    for (const std::wstring& name : read_names()) hold(name);
  } catch (const std::exception&) {
    unreadable_ = true;  // a record that cannot be read keeps every name
    ++index().unreadable;
  }
}

namespace BackupNames {

bool in_use(const std::wstring& name) { return index().unreadable > 0 || index().held.count(name) != 0; }

void read_deferred_names() {
  for (HeldBackupNames* owner : index().owners) owner->read_deferred();
}

bool owned_by_a_run(const std::wstring& name) {
  read_deferred_names();
  return in_use(name);
}

bool is_recorded_backup(const std::wstring& path) {
  const std::size_t n = path.size();
  const bool named_like_a_backup =
      n > 3 && path[n - 3] == L'-' && std::iswdigit(path[n - 2]) && std::iswdigit(path[n - 1]);
  return named_like_a_backup && owned_by_a_run(path);
}

}  // namespace BackupNames
}  // namespace corvasta
