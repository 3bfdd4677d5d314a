// The taken entries of an FMS file, parsed a block of the file at a time.
// A block owns the lines that begin in its byte range (the first line of a
// file begins after a byte-order mark, any other after an LF) and reads on
// to the end of its last one, so blocks parse apart from each other, on
// any thread, and their entries, put one after the other, are exactly those
// of one pass through the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quilldex/records.h"
#include "quilldex/scan/scan.h"

namespace qx {

inline constexpr std::int64_t kScanBlockBytes = 1 << 20;  // of an FMS file per block

// A taken entry: its record and the bucket of its code.
struct TakenEntry {
  FileRecord rec;
  std::uint32_t bucket = 0;
};

struct EntryBlock {
  std::vector<TakenEntry> entries;
  bool ends_file = false;  // a 0x1A ended the file's text in this block
  bool too_far = false;    // the next taken entry stands past kMaxLineOffset
};

// The taken entries of the lines of chain file `file` that begin in [from,
// to). Throws FatalError "Unable to read FMS file" when its bytes cannot be
// read.
EntryBlock parse_entry_block(const FmsFile& f, std::size_t file, std::int64_t from, std::int64_t to,
                             const scan_detail::Selector& sel, const scan_detail::CodeIndex& index);

}  // namespace qx
