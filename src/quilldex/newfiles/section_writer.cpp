// The new-files list's sections written behind the walk, on a thread.
#include <fcntl.h>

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

NewSectionWriter::NewSectionWriter(TextWriter& out, int fd, bool threaded) : out_(out), fd_(fd) {
  if (!threaded) return;
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread: each section is written as it is handed over.
  }
}

NewSectionWriter::~NewSectionWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void NewSectionWriter::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return full_ || stopping_; });
    if (stopping_) return;
    const bool sync = sync_;
    lock.unlock();
    if (sync) {
      out_.sync();
    } else {
      write_new_section(held_, out_);
      held_.clear();
      // The disk starts on what is written while the walk goes on, so the
      // sync at the end waits for less. Only a start: its failures are
      // the sync's to report.
      ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    lock.lock();
    full_ = sync_ = false;
    cv_.notify_all();
  }
}

void NewSectionWriter::wait() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return !full_; });
}

void NewSectionWriter::hand_over(NewSection& s) {
  if (!thread_.joinable()) {
    write_new_section(s, out_);
    s.clear();
    return;
  }
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return !full_; });
    std::swap(held_, s);
    full_ = true;
  }
  cv_.notify_all();
}

void NewSectionWriter::sync() {
  if (!thread_.joinable()) {
    out_.sync();
    return;
  }
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return !full_; });
    full_ = sync_ = true;
  }
  cv_.notify_all();
}

}  // namespace qx
