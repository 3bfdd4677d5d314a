// Making the sections of the list ready: a directory's records loaded from
// the temporary files of its codes, sorted in the configured order
// (section_sort.h), and counted. Loading and sorting a section takes as long as writing it out,
// so with threads to spare the sections are made ready on a thread of
// their own, a few ahead of the one being written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "quilldex/list/section_sort.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"

namespace qx {

// A directory's section made ready: the number and bytes of its records
// and their places in the section's order; or what stopped it (a record of
// no file of the chain, no memory), to be raised at its turn.
struct ReadySection {
  std::int64_t count = 0, bytes = 0;
  SortedPlaces places;
  std::exception_ptr error;
};

// Makes the sections of dirs ready in their order, up to kSectionsAhead
// ahead of the one last taken. No section is made ready after one that
// failed.
class SectionsAhead {
 public:
  static constexpr std::size_t kSectionsAhead = 2;

  // threaded: on a thread of its own (holding back the terminating
  // signals), else each when it is taken. run: keys sorted in memory at
  // once (section_sort.h), 0 for whole sections. dirs must outlive this
  // object.
  SectionsAhead(const DirectoryList& dirs, std::size_t chain_files, RecordOrder cmp, bool threaded,
                std::size_t run = kSortRun);
  ~SectionsAhead();  // stops and joins the thread
  SectionsAhead(const SectionsAhead&) = delete;
  SectionsAhead& operator=(const SectionsAhead&) = delete;

  // The next section in directory order, waited for when not yet ready.
  // At most once per directory, and not after a section that failed.
  ReadySection take();

 private:
  void work();

  const DirectoryList& dirs_;
  // Counted here: once every section is taken, the caller may empty dirs
  // while the thread is still on its way out.
  const std::size_t count_;
  std::size_t chain_files_;
  RecordOrder cmp_;
  std::size_t run_;
  std::size_t taken_ = 0;  // sections taken
  std::mutex mu_;
  std::condition_variable ready_cv_;  // a section ready
  std::condition_variable taken_cv_;  // a section taken, or stopping
  std::deque<ReadySection> ready_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qx
