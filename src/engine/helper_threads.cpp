#include "engine/helper_threads.h"

#include <errno.h>

#include <exception>
#include <system_error>

namespace corvasta {

bool HelperThreads::Job::done() const {
  std::lock_guard<std::mutex> lock(owner_.mutex_);
  return done_;
}

int HelperThreads::Job::wait() const {
  std::unique_lock<std::mutex> lock(owner_.mutex_);
  owner_.finished_.wait(lock, [this] { return done_; });
  return result_;
}

HelperThreads::HelperThreads(unsigned threads) : thread_count_(threads == 0 ? 1 : threads) {}

HelperThreads::~HelperThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

HelperThreads::Ticket HelperThreads::submit(std::function<void()> work) {
  return submit(std::function<int()>([work = std::move(work)] {
    work();
    return 0;
  }));
}

HelperThreads::Ticket HelperThreads::submit(std::function<int()> work) {
  Ticket job(new Job(*this, std::move(work)));
  std::unique_lock<std::mutex> lock(mutex_);
  // A thread for each job, up to the limit: a run with few jobs starts few.
  if (threads_.size() < thread_count_) {
    try {
      threads_.emplace_back([this] { this->work(); });
    } catch (const std::system_error&) {
      // No new thread: the running ones take the job, or, with none, it runs here.
    }
  }
  last_ = job;
  if (threads_.empty()) {
    run(*job, lock);
    return job;
  }
  queue_.push_back(job);
  lock.unlock();
  wake_.notify_one();
  return job;
}

void HelperThreads::drain() {
  Ticket last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last = last_;
  }
  if (last != nullptr) last->wait();
}

void HelperThreads::run(Job& job, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  int result = ENOMEM;
  try {
    result = job.work_();
  } catch (const std::exception&) {
    // A job that could not even report its failure (no memory) has left its result as it
    // was made, which says it failed.
  }
  job.work_ = nullptr;  // what it holds goes where it ran
  lock.lock();
  job.result_ = result;
  job.done_ = true;
  finished_.notify_all();
}

void HelperThreads::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, and nothing left to do
    Ticket job = std::move(queue_.front());
    queue_.pop_front();
    run(*job, lock);
  }
}

}  // namespace corvasta
