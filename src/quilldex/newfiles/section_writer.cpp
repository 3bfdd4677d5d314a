// Writing the new-files list's sections, and the thread that runs behind
// the walk for it.
#include <system_error>
#include <utility>

#include "quilldex/list/list_layout.h"
#include "quilldex/newfiles/new_files.h"

namespace qx {

void write_new_section(NewSection& s, TextWriter& out) {
  order_newest_first(s);
  out.write(dir_heading_text(s.dir, static_cast<std::int64_t>(s.entries.size()), s.bytes));
  // The lines are read in another order than they were written: each is
  // asked for some entries ahead, as the processor cannot guess where.
  constexpr std::size_t kAhead = 8;
  const std::size_t n = s.order.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) __builtin_prefetch(&s.entries[s.order[i + 2 * kAhead].index]);
    if (i + kAhead < n) __builtin_prefetch(s.text.data() + s.entries[s.order[i + kAhead].index].at);
    out.write(s.lines(s.entries[s.order[i].index]));
  }
}

RunBehind::RunBehind(bool threaded) {
  if (!threaded) return;
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread: each job runs as it is handed over.
  }
}

RunBehind::~RunBehind() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void RunBehind::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return job_ || stopping_; });
    if (stopping_) return;
    lock.unlock();
    job_();
    lock.lock();
    job_ = nullptr;
    cv_.notify_all();
  }
}

void RunBehind::wait() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return !job_; });
}

void RunBehind::run(std::function<void()> job) {
  if (!thread_.joinable()) {
    job();
    return;
  }
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return !job_; });
    job_ = std::move(job);
  }
  cv_.notify_all();
}

}  // namespace qx
