// The ordered queue's contract, checked on the queue and on two broken
// twins that the same checks must catch: every block consumed once, in
// order, never two at once, with a bounded number held; a consumer's
// failure reaching the producer within the blocks held, and nothing after
// the failing block consumed; with no worker, the consumer on the
// producer's thread; a worker that never takes a terminating signal.
#include "quilldex/ordered_queue.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quilldex/run_ahead.h"
#include "support/support.h"

namespace qx {
namespace {

// Broken: each block is a job of a pool of two workers, the oldest waited
// for once the queue is full, so two blocks may be consumed at once (or
// one on the waiting thread beside the worker).
class TwoAtOnceQueue {
 public:
  TwoAtOnceQueue(bool, std::size_t capacity, std::function<void(int&)> consume)
      : capacity_(capacity), consume_(std::move(consume)), jobs_(2) {}
  void push(int b) {
    if (tickets_.size() >= capacity_) {
      jobs_.wait(tickets_.front());
      tickets_.pop_front();
    }
    tickets_.push_back(jobs_.push([this, b]() mutable { consume_(b); }));
  }
  void finish() {
    for (; !tickets_.empty(); tickets_.pop_front()) jobs_.wait(tickets_.front());
  }

 private:
  std::size_t capacity_;
  std::function<void(int&)> consume_;
  std::deque<RunAhead::Ticket> tickets_;
  RunAhead jobs_;
};

// Broken: a block pushed while the queue is full is dropped instead of
// waiting for room.
class DroppingQueue {
 public:
  DroppingQueue(bool, std::size_t capacity, std::function<void(int&)> consume)
      : capacity_(capacity), consume_(std::move(consume)), thread_([this] { work(); }) {}
  ~DroppingQueue() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void push(int b) {
    std::lock_guard lock(mu_);
    if (held_.size() < capacity_) held_.push_back(b);
    cv_.notify_all();
  }
  void finish() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return held_.empty() && !busy_; });
  }

 private:
  void work() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return stopping_ || !held_.empty(); });
      if (stopping_) return;
      int b = held_.front();
      held_.pop_front();
      busy_ = true;
      lock.unlock();
      consume_(b);
      lock.lock();
      busy_ = false;
      cv_.notify_all();
    }
  }
  std::size_t capacity_;
  std::function<void(int&)> consume_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<int> held_;
  bool busy_ = false, stopping_ = false;
  std::thread thread_;
};

constexpr int kBlocks = 300;
constexpr std::size_t kCapacity = 3;

// Pushes kBlocks blocks to a slow consumer: what went wrong, or "".
template <class Queue>
std::string consumed_once_in_order(bool worker) {
  std::mutex mu;
  std::vector<int> seen;
  std::atomic<bool> busy{false}, overlapped{false};
  std::atomic<int> pushed{0};
  std::atomic<std::size_t> most_held{0};
  {
    Queue q(worker, kCapacity, [&](int& b) {
      if (busy.exchange(true)) overlapped = true;
      // Blocks from this one on are held or in hand.
      const auto held = static_cast<std::size_t>(pushed.load() - b);
      if (held > most_held) most_held = held;
      if (b % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
      {
        std::lock_guard lock(mu);
        seen.push_back(b);
      }
      busy = false;
    });
    for (int b = 0; b < kBlocks; ++b) {
      q.push(b);
      ++pushed;
    }
    q.finish();
    std::lock_guard lock(mu);
    if (seen.size() != static_cast<std::size_t>(kBlocks))
      return std::to_string(seen.size()) + " blocks consumed at finish";
  }
  if (overlapped) return "two blocks at once";
  for (int b = 0; b < kBlocks; ++b)
    if (seen[static_cast<std::size_t>(b)] != b) return "out of order at " + std::to_string(b);
  if (most_held > kCapacity + 1) return std::to_string(most_held) + " blocks held";
  return "";
}

TEST(OrderedQueue, EveryBlockOnceInOrderOneAtATimeBounded) {
  for (bool worker : {true, false}) {
    SCOPED_TRACE(worker);
    EXPECT_EQ(consumed_once_in_order<OrderedQueue<int>>(worker), "");
  }
}

TEST(OrderedQueue, TheChecksCatchABrokenQueue) {
  EXPECT_NE(consumed_once_in_order<TwoAtOnceQueue>(true), "");
  EXPECT_NE(consumed_once_in_order<DroppingQueue>(true), "");
}

// A consumer that fails at block 10: the producer hears of it within the
// blocks the queue holds, at every later push and at finish, and no block
// after it is consumed.
TEST(OrderedQueue, AFailureReachesTheProducerAndEndsTheQueue) {
  for (bool worker : {true, false}) {
    SCOPED_TRACE(worker);
    std::atomic<int> last{-1};
    OrderedQueue<int> q(worker, kCapacity, [&](int& b) {
      if (b == 10) throw std::runtime_error("block 10");
      last = b;
    });
    int thrown_at = -1;
    for (int b = 0; b < 1000 && thrown_at < 0; ++b) {
      try {
        q.push(b);
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "block 10");
        thrown_at = b;
      }
    }
    ASSERT_GE(thrown_at, 10);
    // In the queue (kCapacity) and in hand, past the failing one: at most
    // that many more pushes went through before it came back.
    EXPECT_LE(thrown_at, 10 + static_cast<int>(kCapacity) + 2);
    EXPECT_THROW(q.push(thrown_at + 1), std::runtime_error);
    EXPECT_THROW(q.finish(), std::runtime_error);
    EXPECT_EQ(last.load(), 9);
  }
}

// Without a worker the consumer runs on the producer's thread, each block
// within its push; with one, on that thread alone, whose mask holds back
// the terminating signals.
TEST(OrderedQueue, TheConsumersThread) {
  const std::thread::id me = std::this_thread::get_id();
  for (bool worker : {true, false}) {
    SCOPED_TRACE(worker);
    std::mutex mu;
    std::vector<std::thread::id> threads;
    std::vector<std::string> masks;
    int pushed = 0;
    bool within_push = true;
    {
      OrderedQueue<int> q(worker, kCapacity, [&](int& b) {
        std::lock_guard lock(mu);
        threads.push_back(std::this_thread::get_id());
        masks.push_back(test::read_file("/proc/thread-self/status"));
        if (!worker && b != pushed) within_push = false;  // read on this thread only
      });
      EXPECT_EQ(q.has_worker(), worker);
      for (; pushed < 20; ++pushed) q.push(pushed);
      q.finish();
    }
    ASSERT_EQ(threads.size(), 20u);
    for (const std::thread::id& t : threads) EXPECT_EQ(t == me, !worker);
    if (!worker) {
      EXPECT_TRUE(within_push);
    }
    if (worker) {
      const unsigned long long terminating = 1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1) |
                                             1ull << (SIGHUP - 1) | 1ull << (SIGQUIT - 1);
      const std::string& status = masks.front();
      const std::size_t at = status.find("SigBlk:");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(std::stoull(status.substr(at + 7), nullptr, 16) & terminating, terminating);
    }
  }
}

// A queue given up with blocks held drops them (what they hold let go at
// once) and waits for the one in hand: nothing more is consumed. The block
// in hand waits for the last block held to be let go of, which only the
// drop does (a generous guard ends the wait of a queue that never drops).
TEST(OrderedQueue, GivenUpItDropsTheBlocksHeld) {
  struct Opener {
    std::promise<void> gate;
    ~Opener() { gate.set_value(); }
  };
  struct Block {
    int n = 0;
    std::shared_ptr<Opener> opener;
  };
  std::atomic<int> consumed{0};
  auto opener = std::make_shared<Opener>();
  std::shared_future<void> gate = opener->gate.get_future().share();
  std::promise<void> first_taken;
  {
    OrderedQueue<Block> q(true, kCapacity, [&](Block& b) {
      if (b.n == 0) {
        first_taken.set_value();
        gate.wait_for(std::chrono::seconds(30));
      }
      ++consumed;
    });
    q.push(Block{0, nullptr});
    first_taken.get_future().wait();
    for (int n = 1; n < static_cast<int>(kCapacity); ++n) q.push(Block{n, nullptr});
    q.push(Block{static_cast<int>(kCapacity), std::move(opener)});
  }
  EXPECT_EQ(consumed.load(), 1);
}

}  // namespace
}  // namespace qx
