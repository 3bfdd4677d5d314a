// The list's background syncs.
#include "quilldex/list/sync_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "console/termination.h"

namespace qx {

SyncAhead::SyncAhead(int fd) : fd_(fd) {
  TerminationHeld held;  // a terminating signal is for the list's thread
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // no thread: everything is synced at the end
  }
}

SyncAhead::~SyncAhead() {
  finish();
}

void SyncAhead::request() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    wanted_ = true;
  }
  cv_.notify_one();
}

int SyncAhead::finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  return error_;
}

void SyncAhead::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return wanted_ || stopping_; });
    if (!wanted_) return;
    wanted_ = false;
    lock.unlock();
    const bool failed = ::fdatasync(fd_) != 0;
    const int err = errno;
    lock.lock();
    if (failed && error_ == 0) error_ = err;
  }
}

}  // namespace qx
