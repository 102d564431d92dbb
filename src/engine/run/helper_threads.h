#pragma once
// Helper threads that run jobs while the caller goes on, for Replace All's work that only
// has to be done before a later step of the run: the syncs of new files and folders (many
// at once: the file system commits syncs that wait together in one go), and, on a single
// thread that keeps their order, the writes of a folder's .hidden (which folders may share
// through a link) and the making of temporary files ahead of their use. With one thread,
// jobs run strictly one after another in the order they were handed over. A thread is
// started for each job handed over, up to the limit; the destructor waits for every job.
// Where no thread can be started, a job runs where it is handed over. Helpers never take
// the cancel signals (SIGINT, SIGTERM, SIGHUP): those go to the run's own thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvasta {

class HelperThreads {
 public:
  // A job handed to the helpers; what it produces it leaves where its function puts it, and
  // that may be read once done() or wait() has said it ran.
  class Job {
   public:
    bool done() const;
    // Waits until the job has run; what its function returned (an errno value, 0 for
    // success). When it threw: ENOMEM for a lack of memory, the errno of a system error,
    // EIO for anything else.
    int wait() const;
    // Waits at most limit; whether the job has run.
    bool wait_for(std::chrono::milliseconds limit) const;

   private:
    friend class HelperThreads;
    Job(HelperThreads& owner, std::function<int()> work) : owner_(owner), work_(std::move(work)) {}
    HelperThreads& owner_;
    std::function<int()> work_;
    bool done_ = false;  // guarded by the owner's mutex
    int result_ = 0;     // likewise
  };
  using Ticket = std::shared_ptr<Job>;

  // Up to threads helper threads; with none, every job runs where it is handed over.
  explicit HelperThreads(unsigned threads = 1);
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  Ticket submit(std::function<int()> work);
  // A job whose failures it reports itself.
  Ticket submit(std::function<void()> work);
  // Waits until every job handed over so far has run (with one thread).
  void drain();

 private:
  void work();
  // Starts one more thread, with the cancel signals blocked in it; none when none can be.
  void start_thread();
  // Runs the job's function and marks it done.
  void run(Job& job, std::unique_lock<std::mutex>& lock);

  unsigned thread_count_;
  std::vector<std::thread> threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;              // a job was queued, or the owner is closing
  mutable std::condition_variable finished_;  // a job is done
  std::deque<Ticket> queue_;
  Ticket last_;  // the last job handed over
  bool closing_ = false;
};

}  // namespace corvasta
