#include "engine/run/helper_threads.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace corvasta {
namespace {

// Whatever a job throws comes back as its result, with helper threads and without: the
// program goes on, and no wait or drain hangs on the job.
TEST(HelperThreads, EveryFailureOfAJobIsItsResult) {
  struct Row {
    const char* name;
    std::function<int()> job;
    int expected;
  } rows[] = {
      {"success", [] { return 0; }, 0},
      {"errno", [] { return EACCES; }, EACCES},
      {"no memory", []() -> int { throw std::bad_alloc(); }, ENOMEM},
      {"system error", []() -> int { throw std::system_error(ENOSPC, std::generic_category()); }, ENOSPC},
      {"not an exception class", []() -> int { throw 42; }, EIO},
      {"a text", []() -> int { throw "failed"; }, EIO},
  };
  for (const unsigned threads : {0u, 1u, 4u}) {
    HelperThreads helpers(threads);
    std::vector<HelperThreads::Ticket> tickets;
    for (const Row& row : rows) tickets.push_back(helpers.submit(row.job));
    helpers.drain();
    for (std::size_t i = 0; i < std::size(rows); ++i)
      EXPECT_EQ(tickets[i]->wait(), rows[i].expected) << rows[i].name << ", " << threads << " threads";
    const HelperThreads::Ticket thrown = helpers.submit(std::function<void()>([] { throw 1; }));
    EXPECT_EQ(thrown->wait(), EIO);
    EXPECT_TRUE(thrown->done());
  }
}

bool cancel_signals_blocked() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGHUP) == 1;
}

// Ctrl+C must reach the thread that checks for a cancel, never a helper.
TEST(HelperThreads, CancelSignalsAreBlockedInHelpersOnly) {
  ASSERT_FALSE(cancel_signals_blocked());
  HelperThreads helpers(3);
  std::vector<HelperThreads::Ticket> tickets;
  for (int i = 0; i < 6; ++i) tickets.push_back(helpers.submit(std::function<int()>([] { return cancel_signals_blocked() ? 0 : 1; })));
  for (const HelperThreads::Ticket& ticket : tickets) EXPECT_EQ(ticket->wait(), 0);
  EXPECT_FALSE(cancel_signals_blocked());  // the caller's own mask is as it was
}

TEST(HelperThreads, OneThreadKeepsTheOrder) {
  HelperThreads lane(1);
  std::string order;
  for (char c : std::string("abcdef")) lane.submit(std::function<void()>([&order, c] { order += c; }));
  lane.drain();
  EXPECT_EQ(order, "abcdef");
}

}  // namespace
}  // namespace corvasta
