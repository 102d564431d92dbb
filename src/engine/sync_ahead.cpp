#include "engine/sync_ahead.h"

#include <errno.h>

#include <system_error>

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
  std::unique_lock<std::mutex> lock(mutex_);
  // A thread for each job, up to the limit: a run with few files starts few.
  if (threads_.size() < thread_count_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No new thread: the running ones take the job, or, with none, it is synced here.
    }
  }
  if (threads_.empty()) {
    lock.unlock();
    const int error = sync(*job);
    lock.lock();
    job->done_ = true;
    job->error_ = error;
    return job;
  }
  queue_.push_back(job);
  lock.unlock();
  wake_.notify_one();
  return job;
}

int SyncAhead::sync(const Job& job) {
  if (job.fd_ >= 0) return system_calls().fsync(job.fd_) == 0 ? 0 : errno;
  try {
    return corvasta::sync_folder(job.folder_);
  } catch (const std::exception&) {
    return ENOMEM;  // the folder's name could not be converted or stored
  }
}

void SyncAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, and nothing left to do
    Ticket job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const int error = sync(*job);
    lock.lock();
    job->done_ = true;
    job->error_ = error;
    finished_.notify_all();
  }
}

}  // namespace corvasta
