// Blocks handed from one producer to one consumer that must take them in
// the order they were given, one at a time: an output that renders behind
// the list's walk. With a worker, the consumer runs on that thread alone,
// which takes the blocks from a queue of its own; the queue holds at most
// a fixed number of blocks, so the producer waits while it is full. With
// no worker (one processor) the same consumer runs on the producer's
// thread, each block as it is pushed. A block the consumer fails on (it
// throws) ends the queue: the blocks after it are never consumed, and the
// failure comes back to the producer at its next push or finish, and the
// producer's wait for room ends at once. So every block is consumed exactly
// once, in order, or the producer learns that it was not. The worker holds
// back the terminating signals (run_ahead.h).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "quilldex/run_ahead.h"

namespace qx {

template <class Block>
class OrderedQueue {
 public:
  using Consume = std::function<void(Block&)>;

  // worker: whether the consumer has a thread of its own (when one can be
  // started; else it runs on the producer's); capacity: blocks held, at
  // least 1.
  OrderedQueue(bool worker, std::size_t capacity, Consume consume)
      : consume_(std::move(consume)), capacity_(capacity > 0 ? capacity : 1) {
    if (!worker) return;
    try {
      thread_ = start_worker([this] { work(); });
    } catch (const std::system_error&) {
      // No thread to be had: the producer's runs the consumer.
    }
  }
  // Drops the blocks not taken, waits for the one being consumed, joins.
  ~OrderedQueue() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      held_.clear();
    }
    taken_cv_.notify_all();
    given_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  OrderedQueue(const OrderedQueue&) = delete;
  OrderedQueue& operator=(const OrderedQueue&) = delete;

  bool has_worker() const { return thread_.joinable(); }

  // Hands the block on, waiting while the queue is full; throws the
  // consumer's failure instead once there is one.
  void push(Block b) {
    if (!thread_.joinable()) {
      if (error_) std::rethrow_exception(error_);
      try {
        consume_(b);
      } catch (...) {
        error_ = std::current_exception();
        throw;
      }
      return;
    }
    std::unique_lock lock(mu_);
    taken_cv_.wait(lock, [this] { return error_ || held_.size() < capacity_; });
    if (error_) std::rethrow_exception(error_);
    held_.push_back(std::move(b));
    lock.unlock();
    given_cv_.notify_one();
  }

  // Waits until every block pushed has been consumed; throws the
  // consumer's failure when there is one.
  void finish() {
    std::unique_lock lock(mu_);
    taken_cv_.wait(lock, [this] { return error_ || (held_.empty() && !busy_); });
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void work() {
    std::unique_lock lock(mu_);
    for (;;) {
      given_cv_.wait(lock, [this] { return stopping_ || !held_.empty(); });
      if (stopping_) return;
      Block b = std::move(held_.front());
      held_.pop_front();
      busy_ = true;
      lock.unlock();
      taken_cv_.notify_all();  // room for the producer
      std::exception_ptr error;
      try {
        consume_(b);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      if (error) {
        error_ = error;
        held_.clear();  // never consumed: the producer hears of it instead
        lock.unlock();
        taken_cv_.notify_all();
        return;
      }
      taken_cv_.notify_all();  // finish may be waiting for the last one
    }
  }

  Consume consume_;
  const std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable given_cv_;  // a block held, or stopping
  std::condition_variable taken_cv_;  // a block taken or consumed, or a failure
  std::deque<Block> held_;
  bool busy_ = false;  // the worker is consuming a block
  bool stopping_ = false;
  std::exception_ptr error_;  // the consumer's failure, once there is one
  std::thread thread_;        // last: it goes first, using all the above
};

}  // namespace qx
