#include "engine/run/helper_threads.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <new>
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

bool HelperThreads::Job::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(owner_.mutex_);
  return owner_.finished_.wait_for(lock, limit, [this] { return done_; });
}

HelperThreads::HelperThreads(unsigned threads) : thread_count_(threads) {}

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
  if (threads_.size() < thread_count_) start_thread();
  if (threads_.empty()) {
    last_ = job;
    run(*job, lock);
    return job;
  }
  queue_.push_back(job);  // a job that cannot be queued is not waited for by drain()
  last_ = job;
  lock.unlock();
  wake_.notify_one();
  return job;
}

void HelperThreads::start_thread() {
  // The thread starts with the cancel signals blocked (a new thread takes its mask from the
  // one that makes it), so that they always reach the thread that asks for the cancel.
  sigset_t cancel_signals, previous;
  sigemptyset(&cancel_signals);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&cancel_signals, signal_number);
  const bool masked = ::pthread_sigmask(SIG_BLOCK, &cancel_signals, &previous) == 0;
  try {
    threads_.emplace_back([this] { this->work(); });
  } catch (...) {
    // No new thread: the running ones take the job, or, with none, it runs here.
  }
  if (masked) ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
  // Whatever a job throws is its failure, given to whoever waits for it: it never ends the
  // program, and the job is marked done however it ends, so no wait hangs on it.
  int result = EIO;
  try {
    result = job.work_();
  } catch (const std::bad_alloc&) {
    result = ENOMEM;
  } catch (const std::system_error& error) {
    if (error.code().category() == std::generic_category() || error.code().category() == std::system_category())
      result = error.code().value() != 0 ? error.code().value() : EIO;
  } catch (...) {
    // EIO: a failure with no errno of its own.
  }
  try {
    job.work_ = nullptr;  // what it holds goes where it ran
  } catch (...) {
    // A destructor that throws: its failure is the job's.
    result = EIO;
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
