#pragma once
// Syncs files and folders to the disk on helper threads while Replace All goes on with the
// next files. A journaling file system commits the syncs that wait together in one
// journal write, so many syncs in flight cost little more than one, where one after
// another each waits for its own. The helpers only call fsync: what a sync is waited for
// before (a swap, a report line) stays with the run, in its order. Owned by one run.

#include <string>

#include "engine/run/helper_threads.h"

namespace corvasta {

class SyncAhead {
 public:
  // A sync handed to the helpers: its wait() gives its errno value, 0 on success.
  using Ticket = HelperThreads::Ticket;

  explicit SyncAhead(unsigned threads = default_threads) : helpers_(threads) {}

  // fsync of an open file; the descriptor must stay open until the job is done.
  Ticket sync_file(int fd);
  // fsync of a folder, so that the renames in it last through a power cut.
  Ticket sync_folder(const std::wstring& folder);

  // Measured on ext4: sixteen syncs in flight cost a twentieth of sixteen in a row each.
  static constexpr unsigned default_threads = 16;

 private:
  HelperThreads helpers_;
};

}  // namespace corvasta
