// Making the sections of the list ready: a directory's records loaded from
// the temporary files of its codes, sorted in the configured order, and
// counted. Loading and sorting a section takes as long as writing it out,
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

#include "quilldex/list/catalogue_lines.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"

namespace qx {

// The sort of a section: a key made for each record as it is loaded (the
// records themselves are not kept), then the places of the records in the
// order of one of the four comparators of sort_order.h; records that
// compare equal may come in either order. 24 bytes a record, where the
// records and pointers to them would take 48.
class SectionSort {
 public:
  void reserve(std::size_t n) { keys_.reserve(n); }
  // A record whose file index fits in 8 bits, as every index of the chain
  // does.
  void add(const FileRecord& r);
  std::size_t size() const { return keys_.size(); }
  void drop_from(std::size_t n) { keys_.resize(n); }  // the records added since n
  // The places in order; the keys are spent.
  std::vector<EntryPlace> places(RecordOrder cmp);

 private:
  // A record's place in the order, compared without touching the record:
  // its name (up to 13 bytes, zero-padded, so a name that begins another
  // sorts first and bytes compare unsigned) as big-endian bytes in hi and
  // the top 40 bits of lo, and its date key with the sign bit flipped, so
  // signed order becomes unsigned order. The rest says where the record's
  // lines are: the file index in the low 8 bits of lo, above it bits 32 to
  // 47 of the offset.
  struct Key {
    std::uint64_t hi, lo;
    std::uint32_t date;
    std::uint32_t offset_low;
  };
  std::vector<Key> keys_;
};

// A directory's section made ready: the number and bytes of its records
// and their places in the section's order; or what stopped it (a record of
// no file of the chain, no memory), to be raised at its turn.
struct ReadySection {
  std::int64_t count = 0, bytes = 0;
  std::vector<EntryPlace> places;
  std::exception_ptr error;
};

// Makes the sections of dirs ready in their order, up to kSectionsAhead
// ahead of the one last taken. No section is made ready after one that
// failed.
class SectionsAhead {
 public:
  static constexpr std::size_t kSectionsAhead = 2;

  // threaded: on a thread of its own (holding back the terminating
  // signals), else each when it is taken. dirs must outlive this object.
  SectionsAhead(const DirectoryList& dirs, std::size_t chain_files, RecordOrder cmp, bool threaded);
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
  std::size_t taken_ = 0;  // sections taken
  std::mutex mu_;
  std::condition_variable ready_cv_;  // a section ready
  std::condition_variable taken_cv_;  // a section taken, or stopping
  std::deque<ReadySection> ready_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qx
