// The queue of jobs and its workers.
#include "quilldex/run_ahead.h"

#include <system_error>
#include <utility>

#include "console/termination.h"

namespace qx {

std::thread start_worker(std::function<void()> body) {
  TerminationHeld held;  // a new thread starts with its creator's mask
  return std::thread(std::move(body));
}

RunAhead::RunAhead(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      threads_.push_back(start_worker([this] { work(); }));
    } catch (const std::system_error&) {
      break;  // no more threads: the waiting thread runs what they would have
    }
  }
}

RunAhead::~RunAhead() {
  std::vector<std::function<void()>> dropped;  // let go of outside the lock
  {
    std::unique_lock lock(mu_);
    stopping_ = true;
    for (Job& j : jobs_)
      if (j.state == State::kQueued) {  // never begun: never will be
        j.state = State::kWaited;
        dropped.push_back(std::move(j.run));
        j.run = nullptr;
      }
  }
  queued_cv_.notify_all();
  dropped.clear();
  {
    std::unique_lock lock(mu_);
    done_cv_.wait(lock, [this] {
      for (const Job& j : jobs_)
        if (j.state == State::kRunning) return false;
      return true;
    });
  }
  for (std::thread& t : threads_) t.join();
}

void RunAhead::run(Job& job) {
  try {
    job.run();
  } catch (...) {
    job.error = std::current_exception();
  }
}

bool RunAhead::first_queued(std::size_t& i) const {
  for (i = 0; i < jobs_.size(); ++i)
    if (jobs_[i].state == State::kQueued) return true;
  return false;
}

void RunAhead::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    std::size_t i = 0;
    queued_cv_.wait(lock, [&] { return stopping_ || first_queued(i); });
    if (stopping_) return;
    Job& job = jobs_[i];  // a deque keeps it in place while others come and go
    job.state = State::kRunning;
    lock.unlock();
    run(job);
    lock.lock();
    job.state = State::kDone;
    done_cv_.notify_all();
  }
}

RunAhead::Ticket RunAhead::push(std::function<void()> job) {
  Ticket t;
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(Job{std::move(job), State::kQueued, nullptr});
    t = first_ + jobs_.size() - 1;
  }
  queued_cv_.notify_one();
  return t;
}

void RunAhead::wait(Ticket t) {
  std::unique_lock lock(mu_);
  Job& job = jobs_[static_cast<std::size_t>(t - first_)];
  if (job.state == State::kQueued) {  // begun by nobody: it runs here
    job.state = State::kRunning;
    lock.unlock();
    run(job);
    lock.lock();
    job.state = State::kDone;
  }
  done_cv_.wait(lock, [&] { return job.state == State::kDone; });
  std::exception_ptr error = std::move(job.error);
  job.state = State::kWaited;
  job.run = nullptr;
  while (!jobs_.empty() && jobs_.front().state == State::kWaited) {
    jobs_.pop_front();
    ++first_;
  }
  lock.unlock();
  if (error) std::rethrow_exception(error);
}

}  // namespace qx
