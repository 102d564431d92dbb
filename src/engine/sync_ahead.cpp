#include "engine/sync_ahead.h"

#include <errno.h>

#include "engine/file_swap.h"
#include "files/system_calls.h"

namespace corvasta {

bool SyncAhead::Job::done() const {
  std::lock_guard<std::mutex> lock(owner_.mutex_);
  return done_;
}

int SyncAhead::Job::wait() const {
  std::unique_lock<std::mutex> lock(owner_.mutex_);
  owner_.finished_.wait(lock, [this] { return done_; });
  return error_;
}

SyncAhead::SyncAhead(unsigned threads) : thread_count_(threads == 0 ? 1 : threads) {}

SyncAhead::~SyncAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

SyncAhead::Ticket SyncAhead::sync_file(int fd) {
  Ticket job(new Job(*this));
  job->fd_ = fd;
  return submit(std::move(job));
}

SyncAhead::Ticket SyncAhead::sync_folder(const std::wstring& folder) {
  Ticket job(new Job(*this));
  job->folder_ = folder;
  return submit(std::move(job));
}

SyncAhead::Ticket SyncAhead::submit(Ticket job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
    // A thread for each job, up to the limit: a run with few files starts few.
    if (threads_.size() < thread_count_) threads_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
  return job;
}

void SyncAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, and nothing left to do
    Ticket job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    int error = 0;
    if (job->fd_ >= 0)
      error = system_calls().fsync(job->fd_) == 0 ? 0 : errno;
    else
      error = corvasta::sync_folder(job->folder_);
    lock.lock();
    job->done_ = true;
    job->error_ = error;
    finished_.notify_all();
  }
}

}  // namespace corvasta
