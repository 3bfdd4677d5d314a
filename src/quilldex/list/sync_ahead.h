// Syncing the new list to its disk while it is still being written. The
// list must be on the disk before it replaces the old one, and a sync waits
// for every byte written since the last: left to the end, that wait is
// added to the run. So after each section a thread of its own syncs what
// has been written so far, while the list's thread goes on, and the sync
// at the end only waits for the last part.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qx {

class SyncAhead {
 public:
  // fd: the list being written, open until this object is gone. Without a
  // thread (none could be started) request does nothing.
  explicit SyncAhead(int fd);
  ~SyncAhead();  // finishes
  SyncAhead(const SyncAhead&) = delete;
  SyncAhead& operator=(const SyncAhead&) = delete;

  // Asks for what has been written to be synced; requests made while a
  // sync runs are met by one sync after it.
  void request();
  // Waits for the syncs asked for and stops the thread. The errno of the
  // first sync that failed, 0 when none did: a failure the thread saw is
  // not seen again by a sync at the end, so it must be reported from here.
  int finish();

 private:
  void work();

  int fd_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool wanted_ = false, stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace qx
