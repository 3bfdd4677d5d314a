// The queue of jobs run ahead: every job runs once, results are there when
// waited for in any order, a failure comes back at its wait, no workers
// means the same jobs run on the waiting thread, and workers never take a
// terminating signal.
#include "quilldex/run_ahead.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

TEST(RunAhead, EveryJobRunsOnceAndIsDoneWhenWaitedFor) {
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(threads);
    RunAhead jobs(threads);
    EXPECT_EQ(jobs.workers(), threads);
    std::deque<int> results;  // stays in place as it grows
    std::vector<std::atomic<int>> runs(200);
    std::vector<RunAhead::Ticket> tickets;
    const std::thread::id me = std::this_thread::get_id();
    std::atomic<int> here{0};
    for (int i = 0; i < 200; ++i) {
      int& r = results.emplace_back(-1);
      tickets.push_back(jobs.push([&, i, &r = r] {
        ++runs[static_cast<std::size_t>(i)];
        if (std::this_thread::get_id() == me) ++here;
        r = i * i;
      }));
    }
    // Waited for out of order: odd ones first, then the even ones.
    for (int i = 1; i < 200; i += 2) {
      jobs.wait(tickets[static_cast<std::size_t>(i)]);
      EXPECT_EQ(results[static_cast<std::size_t>(i)], i * i);
    }
    for (int i = 0; i < 200; i += 2) {
      jobs.wait(tickets[static_cast<std::size_t>(i)]);
      EXPECT_EQ(results[static_cast<std::size_t>(i)], i * i);
    }
    for (auto& n : runs) EXPECT_EQ(n.load(), 1);
    if (threads == 0) {
      EXPECT_EQ(here.load(), 200);  // all on the waiting thread
    }
  }
}

TEST(RunAhead, AFailureComesBackAtItsWaitAndTheOthersStillRun) {
  for (unsigned threads : {0u, 3u}) {
    SCOPED_TRACE(threads);
    RunAhead jobs(threads);
    int a = 0, c = 0;
    const RunAhead::Ticket ta = jobs.push([&] { a = 1; });
    const RunAhead::Ticket tb = jobs.push([] { throw std::runtime_error("job b"); });
    const RunAhead::Ticket tc = jobs.push([&] { c = 3; });
    jobs.wait(ta);
    EXPECT_EQ(a, 1);
    try {
      jobs.wait(tb);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "job b");
    }
    jobs.wait(tc);
    EXPECT_EQ(c, 3);
  }
}

// Jobs queued and never waited for are dropped when the queue goes, after
// those running have ended: nothing runs once it is gone.
TEST(RunAhead, DroppedQueueRunsNothingAfterIt) {
  std::atomic<int> ran{0};
  {
    RunAhead jobs(2);
    for (int i = 0; i < 1000; ++i) jobs.push([&] { ++ran; });
  }
  const int when_gone = ran.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran.load(), when_gone);
  EXPECT_LE(when_gone, 1000);
}

// The workers hold back SIGINT, SIGTERM, SIGHUP and SIGQUIT, so a
// terminating signal is handled on the run's own thread alone. Each worker
// is known by the thread id its job reports (the process may have threads
// of its own besides, such as a sanitizer's), and its mask is read as the
// kernel holds it.
TEST(RunAhead, WorkersNeverTakeATerminatingSignal) {
  sigset_t mask_before;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask_before), 0);
  RunAhead jobs(3);
  ASSERT_EQ(jobs.workers(), 3u);
  // Three jobs that each hold their worker until all three have begun, so
  // every worker runs one of them.
  std::mutex mu;
  std::vector<pid_t> workers;
  std::latch begun(3), release(1);
  std::vector<RunAhead::Ticket> tickets;
  for (int i = 0; i < 3; ++i)
    tickets.push_back(jobs.push([&] {
      {
        std::lock_guard lock(mu);
        workers.push_back(::gettid());
      }
      begun.count_down();
      release.wait();
    }));
  begun.wait();
  const unsigned long long terminating =
      1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1) | 1ull << (SIGHUP - 1) | 1ull << (SIGQUIT - 1);
  for (pid_t id : workers) {
    EXPECT_NE(id, ::gettid());
    std::string status = test::read_file("/proc/self/task/" + std::to_string(id) + "/status");
    std::size_t at = status.find("SigBlk:");
    ASSERT_NE(at, std::string::npos);
    unsigned long long blocked = std::stoull(status.substr(at + 7), nullptr, 16);
    EXPECT_EQ(blocked & terminating, terminating) << "worker " << id;
  }
  release.count_down();
  for (RunAhead::Ticket t : tickets) jobs.wait(t);
  std::sort(workers.begin(), workers.end());
  EXPECT_EQ(std::unique(workers.begin(), workers.end()), workers.end());
  // The queuing thread keeps its mask.
  sigset_t mine;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mine), 0);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    EXPECT_EQ(sigismember(&mine, sig), sigismember(&mask_before, sig)) << sig;
}

}  // namespace
}  // namespace qx
