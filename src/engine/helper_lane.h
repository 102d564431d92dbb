#pragma once
// One helper thread that runs jobs strictly one after another, in the order they were
// handed over, while the caller goes on. Replace All gives it the work that only has to be
// done before a later step of the run and whose order matters (the writes of a folder's
// .hidden, which folders may share through a link; the making of temporary files ahead of
// their use). The thread starts with the first job; the destructor waits for every job
// handed over. Where no thread can be started, a job runs where it is handed over.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvasta {

class HelperLane {
 public:
  // A job handed to the lane; what it produces it leaves where its function puts it, and
  // that may be read once done() or wait() has said it ran.
  class Job {
   public:
    bool done() const;
    void wait() const;

   private:
    friend class HelperLane;
    Job(HelperLane& owner, std::function<void()> work) : owner_(owner), work_(std::move(work)) {}
    HelperLane& owner_;
    std::function<void()> work_;
    bool done_ = false;  // guarded by the owner's mutex
  };
  using Ticket = std::shared_ptr<Job>;

  HelperLane() = default;
  ~HelperLane();
  HelperLane(const HelperLane&) = delete;
  HelperLane& operator=(const HelperLane&) = delete;

  // Runs work after every job handed over before it.
  Ticket submit(std::function<void()> work);
  // Waits until every job handed over so far has run.
  void drain();

 private:
  void work();
  static void run(Job& job);

  std::thread thread_;
  bool started_ = false;
  mutable std::mutex mutex_;
  std::condition_variable wake_;              // a job was queued, or the owner is closing
  mutable std::condition_variable finished_;  // a job is done
  std::deque<Ticket> queue_;
  Ticket last_;  // the last job handed over
  bool closing_ = false;
};

}  // namespace corvasta
