// Jobs run ahead of the thread that takes their results: a queue of jobs,
// begun in the order they were queued on a fixed set of worker threads, and
// waited for, each once, by the one thread that queues them. A job that no
// worker has begun when it is waited for runs on the waiting thread, so
// with no workers (one processor) every job runs there, when it is wanted,
// with the same code. This is the run's pool for jobs that are independent
// of each other; work that must run in order goes through an OrderedQueue
// (ordered_queue.h). Workers never take a terminating signal: they start
// with those held back, so a signal always lands on the run's own thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qx {

// A thread running body, started with the terminating signals held back
// (it keeps them so); the caller's mask is as it was. Throws
// std::system_error when no thread can be started.
std::thread start_worker(std::function<void()> body);

class RunAhead {
 public:
  using Ticket = std::uint64_t;

  // threads: workers (fewer when no more can be started); 0 for none.
  explicit RunAhead(unsigned threads);
  // Drops the jobs not yet begun (what they hold is let go at once), then
  // waits for those running, and joins: no job begins once it is called.
  ~RunAhead();
  RunAhead(const RunAhead&) = delete;
  RunAhead& operator=(const RunAhead&) = delete;

  // Queues a job. What it uses must outlive its wait, or this object.
  Ticket push(std::function<void()> job);
  // Waits for the job, running it here when no worker has begun it, and
  // rethrows what it threw. Once for each job.
  void wait(Ticket t);
  unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

 private:
  enum class State { kQueued, kRunning, kDone, kWaited };
  struct Job {
    std::function<void()> run;
    State state = State::kQueued;
    std::exception_ptr error;
  };
  void work();
  static void run(Job& job);
  bool first_queued(std::size_t& i) const;

  std::mutex mu_;
  std::condition_variable queued_cv_;  // a job queued, or stopping
  std::condition_variable done_cv_;    // a job done
  std::deque<Job> jobs_;               // from the oldest not waited for
  Ticket first_ = 0;                   // the ticket of jobs_[0]
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qx
