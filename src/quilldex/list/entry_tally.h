// What an output counts of the entries it was handed, to compare with the
// headings and totals it was given before it may replace the old file. The
// walk gives every output the same blocks, and the master list's are
// checked against the catalogue; an output behind the walk whose count
// differs has lost or doubled blocks on the way (a fault), and its file
// must not be put in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quilldex/list/list_sink.h"
#include "quilldex/records.h"

namespace qx {

// The codes that the directory list names more than once (in two
// directories, or twice in one), sorted: only the sections of a directory
// with one of them can hold an entry that another section holds too.
std::vector<std::string> codes_listed_twice(const DirectoryList& dirs);

// An entry of a section whose directory shares a code with another.
struct SharedEntry {
  EntryPlace place;
  std::int32_t size = 0;
};

struct EntryTotals {
  std::int64_t files = 0, bytes = 0;
};

// The number and bytes of the entries, each place counted once (sorts v).
EntryTotals count_once(std::vector<SharedEntry>& v);

// The entries of a walk over the directories dirs, section by section and
// in all. In all, an entry listed in two sections counts once, as in the
// catalogue's totals; for that the places of the entries of sections that
// share a code are kept (8 bytes and a size each), no others.
class EntryTally {
 public:
  explicit EntryTally(const DirectoryList& dirs);

  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes);
  void entry(const ListEntry& e);
  // True when the section's entries are as many as its heading says and
  // their sizes add up to its bytes.
  bool end_section();
  // True when every directory had its section, each ended, and the
  // entries, each place once, are the totals.
  bool totals(std::int64_t files, std::int64_t bytes);

  // Whether the open section's directory has a code listed twice, so its
  // entries may be another section's too.
  bool shared_section() const { return shared_section_; }

 private:
  std::size_t dirs_;
  std::vector<std::string> shared_codes_;
  std::size_t sections_ = 0;
  bool open_ = false;
  bool broken_ = false;  // a section begun inside another
  bool shared_section_ = false;
  std::int64_t want_files_ = 0, want_bytes_ = 0;  // the open section's heading
  std::int64_t files_ = 0, bytes_ = 0;            // its entries
  EntryTotals unshared_;                          // entries of the other sections
  std::vector<SharedEntry> shared_;
};

}  // namespace qx
