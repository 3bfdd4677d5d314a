// The pool of jobs run ahead: every job runs once, results are there when
// waited for in any order, a wait returns only once its job has ended, a
// failure comes back at its wait, a pool given up runs none of the jobs
// not begun, no workers means the same jobs run on the waiting thread, and
// workers never take a terminating signal. The wait and the giving up are
// checked on broken twins too, which the same checks must catch.
#include "quilldex/run_ahead.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <latch>
#include <memory>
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

// Broken: a wait returns at once, whether the job has ended or not.
class EarlyWaitPool {
 public:
  explicit EarlyWaitPool(unsigned threads) : jobs_(threads) {}
  RunAhead::Ticket push(std::function<void()> job) { return jobs_.push(std::move(job)); }
  void wait(RunAhead::Ticket) {}

 private:
  RunAhead jobs_;
};

// Broken: a pool given up runs every job it still has, newest first, on
// the thread that gives it up.
class RunsEveryJobPool {
 public:
  explicit RunsEveryJobPool(unsigned threads) : jobs_(threads) {}
  ~RunsEveryJobPool() {
    for (auto t = tickets_.rbegin(); t != tickets_.rend(); ++t) jobs_.wait(*t);
  }
  RunAhead::Ticket push(std::function<void()> job) {
    return tickets_.emplace_back(jobs_.push(std::move(job)));
  }
  void wait(RunAhead::Ticket t) {
    jobs_.wait(t);
    tickets_.erase(std::find(tickets_.begin(), tickets_.end(), t));
  }

 private:
  std::vector<RunAhead::Ticket> tickets_;
  RunAhead jobs_;
};

// A job that a worker has begun, and that takes a while, is waited for:
// what went wrong, or "".
template <class Pool>
std::string wait_returns_once_the_job_ended(unsigned threads) {
  Pool jobs(threads);
  std::atomic<bool> ended{false};
  std::promise<void> begun;
  const RunAhead::Ticket t = jobs.push([&] {
    begun.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = true;
  });
  if (threads > 0) begun.get_future().wait();  // on a worker, not here
  jobs.wait(t);
  return ended ? "" : "the wait returned before the job ended";
}

// A pool given up while every worker runs a job, and 1000 more are queued:
// none of those runs, and the running ones end before it is gone. The
// running jobs wait for the last job queued to be let go of, which only
// its dropping does (a generous guard ends the wait of a pool that never
// drops it). What went wrong, or "".
template <class Pool>
std::string given_up_it_runs_nothing_not_begun(unsigned threads) {
  struct Opener {
    std::promise<void> gate;
    ~Opener() { gate.set_value(); }
  };
  std::atomic<int> ran{0}, running_ended{0};
  {
    Pool jobs(threads);
    auto opener = std::make_shared<Opener>();
    std::shared_future<void> gate = opener->gate.get_future().share();
    std::latch begun(threads);
    for (unsigned w = 0; w < threads; ++w)
      jobs.push([&, gate] {
        begun.count_down();
        gate.wait_for(std::chrono::seconds(30));
        ++running_ended;
      });
    begun.wait();  // every worker runs one
    for (int i = 0; i < 1000; ++i) jobs.push([&] { ++ran; });
    jobs.push([o = std::move(opener)] {});
  }
  if (ran > 0) return std::to_string(ran.load()) + " jobs not begun ran";
  if (running_ended != static_cast<int>(threads)) return "gone before the running jobs ended";
  return "";
}

TEST(RunAhead, AWaitReturnsOnceTheJobHasEnded) {
  for (unsigned threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(wait_returns_once_the_job_ended<RunAhead>(threads), "");
  }
  EXPECT_NE(wait_returns_once_the_job_ended<EarlyWaitPool>(1), "");
}

TEST(RunAhead, GivenUpItRunsNothingNotBegun) {
  for (unsigned threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(given_up_it_runs_nothing_not_begun<RunAhead>(threads), "");
  }
  for (unsigned threads : {0u, 2u}) {
    SCOPED_TRACE(threads);
    EXPECT_NE(given_up_it_runs_nothing_not_begun<RunsEveryJobPool>(threads), "");
  }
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
