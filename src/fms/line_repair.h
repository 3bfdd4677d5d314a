// The repairs of an FMS file that an editor on Linux made wrong, as pure
// functions over its bytes: the slips that can be undone without changing
// what any character means (tabs, UTF-8 characters that code page 437 has,
// a byte-order mark, LF line ends, lines cut short by trimmed blanks), and
// the lines that need a person because undoing them takes a judgement.
//
// Two passes, as the chain's length is known only once every file's lines
// are measured: draft_file repairs what needs no length and gives each
// line's length for the chain's LengthTally; finish_file pads short lines
// to the chain's length and gives the new bytes. Bytes from the first
// Ctrl-Z (0x1A) on are no text for the readers and stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fms/line_lengths.h"

namespace qx::fms {

// The most characters a line may have: the readers take 160 at a time, LF
// included.
inline constexpr std::size_t kMaxLineLength = 159;

// One line after the repairs that need no length.
struct LineDraft {
  std::string_view original;         // the line's bytes as they stand, line end included
  std::string text;                  // its characters after the repairs (no line end)
  std::vector<std::string> repairs;  // what they did, in order
  std::string needs_person;          // why the line is left as it is; empty when it is not
  bool has_end = true;               // false for a last line without a line end
  bool end_is_crlf = true;           // the line end was CR LF (a run of CRs and LF counts)
  bool first_line = false;           // the file's first line, the only place of a header
};

// Repairs one line: the bytes before its LF (CRs right before the LF or the
// end of the text are the line end's, not the line's). A tab becomes blanks
// to the next multiple of 8 columns; a UTF-8 multi-byte character becomes
// its code page 437 byte. Left for a person: a carriage return inside the
// line, a UTF-8 character that code page 437 lacks, a UTF-8 character in a
// line that also holds code page 437 bytes (the "character" may be two code
// page 437 characters), and a tab or UTF-8 character in a header line (it
// would change the header's words, as only blanks separate them).
LineDraft draft_line(std::string_view line, bool first_line);

// A file drafted: its lines, a byte-order mark that was at its start, and
// what stands from the first Ctrl-Z on.
struct FileDraft {
  bool had_mark = false;  // one or more at its start
  std::vector<LineDraft> lines;
  std::string_view tail;  // from the first 0x1A to the end, kept as it is
};
// The views of the result point into bytes, which the caller keeps alive.
FileDraft draft_file(std::string_view bytes);

// Each line's length after the drafted repairs, added to the chain's tally.
void add_lengths(const FileDraft& file, LengthTally& tally);

// Whether a directory code is one of the directory file's (or ***).
using IsCode = std::function<bool(std::string_view code)>;

// A line finished to the chain's length: padded with blanks when short, or
// left for a person. An entry line (any first byte but blank, "*" and "\")
// is padded in front of its directory code, its last three characters, so
// the code comes to stand in the code columns, only when the code is one of
// the directory file's, begins at column 32 or later (name, size and date
// keep their columns) and has a blank in front of it (every word of the
// line stays as it was). Any other short line gets the blanks at its end.
// A line longer than the chain's length, or than 159 characters, is left
// for a person, and so is a short line of a chain longer than 159.
struct LineResult {
  std::string bytes;                 // the line as it is to be written, line end included
  std::vector<std::string> repairs;  // empty when its bytes are its old ones
  std::string needs_person;
};
LineResult finish_line(const LineDraft& line, std::size_t chain_length, const IsCode& is_code);

// What the repairs would make of one line (a piece as the readers give
// it) before the chain's length is known, for --check, which judges its
// findings once every file is read: the line's length after the repairs
// that need no length, whether it needs a person whatever the length,
// whether it could be padded if short (an entry line only by the rule of
// finish_line), and whether those repairs change it.
struct LineOutlook {
  std::size_t length = 0;
  bool person = false;
  bool paddable = false;
  bool changed = false;
};
LineOutlook line_outlook(std::string_view line, bool first_line, const IsCode& is_code);

// Whether the repairs leave a line of that outlook right (the chain's
// length, nothing for a person) in a chain of that length.
bool fix_makes_right(const LineOutlook& o, std::size_t chain_length);

// What a repair says about one line.
struct LineNote {
  std::int64_t line = 0;  // 1 for the file's first line
  std::string text;
};

// The file finished: its new bytes, the repaired lines (one note each, its
// repairs joined by "; "), the lines that need a person, and how many line
// ends were turned into CR LF.
struct FileRepair {
  std::string bytes;
  bool changed = false;  // bytes differ from the file's
  std::vector<LineNote> repaired;
  std::vector<LineNote> needs_person;
  std::size_t lf_ends = 0;        // LF line ends made CR LF
  bool end_added = false;         // the last line got a line end
  std::size_t lines_changed = 0;  // lines whose bytes changed, line ends included
};
FileRepair finish_file(const FileDraft& file, std::size_t chain_length, const IsCode& is_code);

}  // namespace qx::fms
