// Reading an entry's own catalogue lines for the list: the entry line at the
// record's place, then its continuation lines (below it in a TOP file,
// above it, nearest first, in any other; upload lines passed over), each
// trimmed into an output line. Lines are the pieces a read from the text's
// start gives (fms_lines.h): a line of up to 160 characters is one piece,
// found upward by the LF that ends the line before it whatever its length;
// a longer line gives pieces of 160, taken upward in reverse order. A line
// above whose start lies further back than FmsLines::kLookBack ends the
// walk, so a step up costs at most that many bytes. Bytes come from the
// chain's files as the chain's resolution opened them, a small window
// around each entry at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"
#include "quilldex/scan/fms_lines.h"

namespace qx {

// Bytes first fetched around an entry: its line and this many lines beside
// it (kEntryWindowMin to kEntryWindowMax bytes), which holds the usual
// entry and all its continuation lines.
inline constexpr std::size_t kEntryWindowLines = 6;
inline constexpr std::size_t kEntryWindowMin = 256;
inline constexpr std::size_t kEntryWindowMax = 4096;

// The output line of a line as read (at most 160 characters, its LF kept
// when it has one), appended to text with one LF: the LF dropped, then the
// directory-code field (its last three characters) where the line has one,
// then the trailing blanks. An entry line always has its code field; any
// other line has it when it is not shorter than its file's line length
// (line_length, LF included): a shorter line lost its blank code field to
// an editor that trimmed trailing blanks, so only its blanks go.
void append_output_line(std::string& text, std::string_view line, bool entry,
                        std::size_t line_length);

class CatalogueFiles {
 public:
  explicit CatalogueFiles(const FmsChain& chain);

  // Appends the output lines of the item's entry to text and returns the
  // size its entry line gives. Throws FatalError "Unable to read FMS file"
  // and the path when the file's bytes cannot be read (with the errno), or
  // when the line at the place is no longer the entry line the scan read
  // there (its name or date differ, or the file no longer reaches it), with
  // the reason "file changed during the run".
  std::int32_t read_entry(const SortItem& item, std::string& text);

 private:
  std::vector<FmsLines> files_;  // by chain index
};

}  // namespace qx
