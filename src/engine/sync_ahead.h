#pragma once
// Syncs files and folders to the disk on helper threads while Replace All goes on with the
// next files. A journaling file system commits the syncs that wait together in one
// journal write, so many syncs in flight cost little more than one, where one after
// another each waits for its own. The helpers only call fsync: what a sync is waited for
// before (a swap, a report line) stays with the run, in its order. Threads are started at
// the first sync; the destructor waits for every sync still running. Owned by one run.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvasta {

class SyncAhead {
 public:
  // A sync handed to the helpers.
  class Job {
   public:
    bool done() const;
    // Waits until the sync has run; its errno value, 0 on success.
    int wait() const;

   private:
    friend class SyncAhead;
    explicit Job(SyncAhead& owner) : owner_(owner) {}
    SyncAhead& owner_;
    int fd_ = -1;         // the file to sync, or -1 for folder_
    std::wstring folder_;
    bool done_ = false;   // guarded by the owner's mutex
    int error_ = 0;
  };
  using Ticket = std::shared_ptr<Job>;

  explicit SyncAhead(unsigned threads = default_threads);
  ~SyncAhead();
  SyncAhead(const SyncAhead&) = delete;
  SyncAhead& operator=(const SyncAhead&) = delete;

  // fsync of an open file; the descriptor must stay open until the job is done.
  Ticket sync_file(int fd);
  // fsync of a folder, so that the renames in it last through a power cut.
  Ticket sync_folder(const std::wstring& folder);

  // Measured on ext4: sixteen syncs in flight cost a twentieth of sixteen in a row each.
  static constexpr unsigned default_threads = 16;

 private:
  Ticket submit(Ticket job);
  void work();
  // Syncs the job's file or folder; the error number, 0 when it succeeded.
  static int sync(const Job& job);

  unsigned thread_count_;
  std::vector<std::thread> threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;       // a job was queued, or the owner is closing
  mutable std::condition_variable finished_;  // a job is done
  std::deque<Ticket> queue_;
  bool closing_ = false;
};

}  // namespace corvasta
