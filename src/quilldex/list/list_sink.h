// What the list phase's one walk over the sorted sections hands to each of
// the run's outputs. The walk reads the catalogue once and gives every sink
// the same blocks in the same order: the start, the header file's text,
// each directory's section with its entries in the list's order, the
// footer file's text, the totals. Every output checks what it was handed
// against the headings and totals it was given, and fails rather than put
// a file that lost entries in place. The designed master list is one sink;
// the web renditions and the new-files list are others. A sink writes to a
// new file of its own and puts it in place only at commit, after every
// sink has finished, so a failure anywhere leaves every old output as it
// was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"
#include "quilldex/run_clock.h"

namespace qx {

// What the list is about: its title, when it was made, its order, and the
// chain whose file indexes the entries carry.
struct ListStart {
  std::string_view title;
  const RunClock& clock;
  SortOrder order;
  const FmsChain& chain;
};

// One entry in the list's order: the fields of its record and its lines as
// the master list holds them (trimmed, each ending in LF, the entry line
// first, then its continuation lines in list order).
struct ListEntry {
  std::string_view name;      // the record's file name ("=" of a numbered entry removed)
  std::int32_t size = 0;      // the record's size
  std::int32_t datekey = 0;   // yy * 10000 + mm * 100 + dd (entry_date.h)
  std::size_t fms_index = 0;  // the entry's file in ListStart::chain
  std::int64_t offset = 0;    // of its entry line in that file
  std::string_view lines;
};

class ListSink {
 public:
  virtual ~ListSink() = default;

  virtual void begin(const ListStart& start) = 0;
  // The header file's text, in pieces as read (CRs dropped, up to a
  // Ctrl-Z); only when a header file is configured. Most sinks ignore it.
  virtual void header_text(std::string_view) {}
  // A directory's section: its entry count and the sum of their sizes come
  // first, then each entry, then end_section.
  virtual void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) = 0;
  virtual void entry(const ListEntry& e) = 0;
  virtual void end_section() {}
  virtual void footer_text(std::string_view) {}
  virtual void totals(std::int64_t files, std::int64_t bytes) = 0;
  // Writes out what is held, syncs and closes the new file; throws
  // FatalError when it cannot. Called once for every sink before any
  // commit.
  virtual void finish() = 0;
  // Puts the finished file in place of the old one (a rename), on the
  // caller's thread: the run calls it for every output in one step with
  // the terminating signals held back on that thread (output_commit.h).
  virtual void commit() = 0;
};

}  // namespace qx
