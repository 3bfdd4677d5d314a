// Sorting a directory section into the order of the list. Each record
// becomes a key of 24 bytes as the section loads (the records themselves
// are not kept), and the sorted keys give the records' places, taken a
// piece at a time. A section of more records than one run is sorted a run
// at a time, each sorted run written out to an unnamed file in the working
// directory (gone when closed, or when the process is killed), and the runs
// are merged as the places are taken: memory stays the same however large
// a section grows.
//
// A merge gives exactly the order a sort of the whole section in memory
// gives only when no two records compare equal (an in-memory sort leaves
// equal records in an order of its own). So the runs are checked for equal
// records first, and a section that has any, or whose runs could not be
// written, is sorted in memory as a whole instead: from the first run on
// when it is found there, else by loading the section again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quilldex/list/catalogue_lines.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"

namespace qx {

inline constexpr std::size_t kSortRun = 65536;  // keys sorted in memory at once

class RunMerge;

// A section's places in the order of the list, taken from the front.
class SortedPlaces {
 public:
  SortedPlaces();
  SortedPlaces(std::vector<EntryPlace> places);  // places already in order
  SortedPlaces(SortedPlaces&&) noexcept;
  SortedPlaces& operator=(SortedPlaces&&) noexcept;
  ~SortedPlaces();

  std::size_t left() const;  // places not yet taken
  // Appends the next min(n, left()) places to out. Fails with "Unable to
  // read" "sorted runs" when the file of the runs cannot be read back.
  void take(std::size_t n, std::vector<EntryPlace>& out);

 private:
  friend class SectionSort;
  std::vector<EntryPlace> places_;  // in memory, from from_ on
  std::size_t from_ = 0;
  std::unique_ptr<RunMerge> merge_;  // or merged from runs
};

class SectionSort {
 public:
  // cmp: one of the four comparators of sort_order.h. run: keys sorted in
  // memory at once, 0 for the whole section.
  SectionSort(RecordOrder cmp, std::size_t run);
  ~SectionSort();
  SectionSort(const SectionSort&) = delete;
  SectionSort& operator=(const SectionSort&) = delete;

  void reserve(std::size_t n);  // room for n keys held at once
  // A record whose file index fits in 8 bits, as every index of the chain
  // does. A full run is sorted and written out when a record beyond it
  // comes.
  void add(const FileRecord& r);
  std::size_t size() const { return added_; }
  // Forgets the records added since the first n. Once a run is written,
  // the sort can no longer give its places (finish says so).
  void drop_from(std::size_t n);
  // The places in order, the keys spent; false in ok when the runs cannot
  // give the order a sort in memory gives (equal records, a run that could
  // not be written or read, records dropped after a run was written): then
  // the section must be sorted again with run 0. With run 0 always ok.
  SortedPlaces finish(bool& ok);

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
  using KeyLess = bool (*)(const Key&, const Key&);

 private:
  void write_run();  // sorts the keys held and writes them out as a run
  bool any_neighbours_equal(const std::vector<Key>& sorted) const;

  KeyLess less_;
  std::size_t run_;
  std::size_t added_ = 0;
  std::size_t expected_ = 0;  // records the section was reserved for
  bool broken_ = false;       // the runs cannot give the order
  std::vector<Key> keys_;
  std::unique_ptr<RunMerge> runs_;  // the runs written out, once there is one
};

}  // namespace qx
