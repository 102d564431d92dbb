#include "engine/helper_lane.h"

#include <exception>
#include <system_error>

namespace corvasta {

bool HelperLane::Job::done() const {
  std::lock_guard<std::mutex> lock(owner_.mutex_);
  return done_;
}

void HelperLane::Job::wait() const {
  std::unique_lock<std::mutex> lock(owner_.mutex_);
  owner_.finished_.wait(lock, [this] { return done_; });
}

HelperLane::~HelperLane() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

HelperLane::Ticket HelperLane::submit(std::function<void()> work) {
  Ticket job(new Job(*this, std::move(work)));
  std::unique_lock<std::mutex> lock(mutex_);
  if (!started_) {
    started_ = true;
    try {
      thread_ = std::thread([this] { this->work(); });
    } catch (const std::system_error&) {
      // No thread: every job runs where it is handed over, which keeps their order too.
    }
  }
  last_ = job;
  if (!thread_.joinable()) {
    lock.unlock();
    run(*job);
    lock.lock();
    job->done_ = true;
    return job;
  }
  queue_.push_back(job);
  lock.unlock();
  wake_.notify_one();
  return job;
}

void HelperLane::drain() {
  Ticket last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last = last_;
  }
  if (last != nullptr) last->wait();
}

void HelperLane::run(Job& job) {
  try {
    job.work_();
  } catch (const std::exception&) {
    // A job reports its own failures; one that could not even do that (no memory) has left
    // its result as it was made, which says it failed.
  }
  job.work_ = nullptr;  // what it holds goes where it ran
}

void HelperLane::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, and nothing left to do
    Ticket job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run(*job);
    lock.lock();
    job->done_ = true;
    finished_.notify_all();
  }
}

}  // namespace corvasta
