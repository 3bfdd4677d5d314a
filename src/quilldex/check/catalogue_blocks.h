// What the check takes from a block of a chain file, parsed apart from the
// other blocks (on any thread) as the scan parses its blocks
// (scan/entry_blocks.h): the lines that begin in the block's byte range,
// each read whole. Line numbers count from 1 at the block's first line; the
// check adds the lines of the blocks before. What a line is judged by
// depends on the other lines (the chain's usual length, the run of
// continuation lines it stands in, a name met before) is taken from the
// block as counts and first places, and judged once the blocks before are in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fms/line_repair.h"
#include "quilldex/records.h"
#include "quilldex/scan/scan.h"

namespace qx {

// What a line is to the list, for finding the continuation lines it leaves
// out.
enum class LineRole : std::uint8_t {
  kEntry,  // an entry line with a directory code
  kText,   // a continuation line with text, copied when it belongs to an entry
  kQuiet,  // a continuation line that shows nothing: blanks only, or an upload line
  kBreak,  // any other line (header, comment, neither entry nor continuation): ends a run
};

// How often something was met in a block and where first (0: never).
struct BlockTally {
  std::int64_t count = 0;
  std::int64_t line = 0;
  std::size_t column = 0;  // for a tab: its column (1-based) in the first line
  void add(std::int64_t l, std::size_t c = 0) {
    if (count++ == 0) line = l, column = c;
  }
};

// What --fix would make of some lines (fms/line_repair.h), so that a
// finding can say whether it repairs them all: the lengths they get from
// its repairs, whether a shorter one of each could be padded, and whether
// one needs a person whatever the chain's length.
struct FixOutlook {
  struct Run {
    std::size_t length = 0;
    bool paddable = false;
  };
  std::vector<Run> runs;  // distinct; lines have few lengths
  bool person = false;
  void add(const fms::LineOutlook& o);
  void add(const FixOutlook& o);
  // Every line right after the repairs in a chain of that length.
  bool made_right(std::size_t chain_length) const;
};

// Lines of one length (in characters as shown: the line end not counted, a
// UTF-8 character as one).
struct LengthRun {
  std::size_t length = 0;
  std::int64_t count = 0;
  std::int64_t line = 0;  // the first
  FixOutlook fix;
};

// A taken entry, for the names listed in two places.
struct NamedEntry {
  std::array<char, 12> name{};  // as written, NUL-filled
  std::uint32_t bucket = 0;     // of its code
  std::int64_t line = 0;
};

// A directory code's three bytes as one key, for the tables of codes of
// no directory.
inline std::uint32_t code_key(const char* code) {
  return static_cast<unsigned char>(code[0]) | static_cast<unsigned char>(code[1]) << 8 |
         static_cast<unsigned char>(code[2]) << 16;
}

struct UnknownCode {
  std::array<char, 3> code{};
  BlockTally tally;
};

struct CheckedBlock {
  std::int64_t lines = 0;
  bool ends_file = false;          // a 0x1A ended the file's text in this block
  bool header = false;             // the block begins the file with a header line
  std::vector<LineRole> roles;     // one per line
  std::vector<LengthRun> lengths;  // in order of first appearance
  BlockTally tab_first;            // a line that begins with a tab, not taken as an entry
  BlockTally tab_in_fields;        // a tab among an entry's name, size and date fields
  BlockTally tab_elsewhere;        // any other tab
  BlockTally utf8;
  FixOutlook tab_first_fix, tab_in_fields_fix, tab_elsewhere_fix, utf8_fix;
  std::string utf8_words;     // the first UTF-8 character, in words (fms/utf8_text.h)
  BlockTally neither;         // a line that is neither an entry nor a continuation line
  bool neither_empty = true;  // each of them empty: a line of blanks trimmed, --fix pads it
  BlockTally out_of_range, unnumbered;
  std::vector<UnknownCode> unknown_codes;  // in order of first appearance
  std::vector<NamedEntry> entries;
};

// The lines of chain file f (open) that begin in [from, to). Throws
// FatalError "Unable to read FMS file" when its bytes cannot be read.
CheckedBlock check_block(const FmsFile& f, std::int64_t from, std::int64_t to,
                         const scan_detail::Selector& sel, const scan_detail::CodeIndex& index);

}  // namespace qx
