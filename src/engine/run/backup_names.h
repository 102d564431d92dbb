#pragma once
// The backup names that the runs alive now own, whatever the history holds: a new backup
// name is checked against them, so that no run takes or deletes another run's backup, and a
// backup left visible is never a file to search. One index for the process; each owner
// holds its names through a HeldBackupNames, which gives them back when it goes.
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

namespace corvasta {

class HeldBackupNames {
 public:
  HeldBackupNames();
  ~HeldBackupNames();
  HeldBackupNames(const HeldBackupNames&) = delete;
  HeldBackupNames& operator=(const HeldBackupNames&) = delete;

  // Holds name as the backup of the owner's file number index, in place of any it held.
  void hold(std::size_t index, const std::wstring& name);
  void release(std::size_t index);
  void release_all();

  // For an owner whose names are not read yet (a run of the journal whose record is read
  // only when it is needed): read_names gives them, or throws when they cannot be read. It
  // is called by read_deferred (BackupNames::read_deferred_names), at most once until
  // release_all.
  void defer(std::function<std::vector<std::wstring>()> read_names);
  void read_deferred();

 private:
  // An entry of the process's index: a name and how many hold it. Entries never move
  // while held.
  using Entry = std::pair<const std::wstring, std::uint32_t>;
  std::unordered_map<std::size_t, Entry*> by_file_;
  std::vector<Entry*> read_ahead_;  // the deferred names, once read
  std::function<std::vector<std::wstring>()> deferred_;
  bool unreadable_ = false;  // deferred names that could not be read: every name counts as held
};

namespace BackupNames {

// Whether a run alive now owns name as one of its backups, as far as the names read so far
// tell. Changes nothing.
bool in_use(const std::wstring& name);
// Reads the names of every owner whose names were deferred; an owner whose names cannot be
// read makes every name count as in use. Needed only where a name would otherwise be taken
// from a run: when all eleven names of a file exist, or a file to search is named like a
// backup.
void read_deferred_names();
// in_use after read_deferred_names, for such a name.
bool owned_by_a_run(const std::wstring& name);
// Whether path is named like a backup ("-" and two digits at the end) and owned by a run:
// those of the undo history are never files to search.
bool is_recorded_backup(const std::wstring& path);

}  // namespace BackupNames

}  // namespace corvasta
