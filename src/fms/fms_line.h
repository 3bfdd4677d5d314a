// The FMS catalogue line layout shared by both programs: line kinds by first
// byte, the fixed field offsets, the header line's words, the directory-code
// field at the end of a line, and the upload-line prefix. Pure functions over
// one line piece as the text reader delivers it (LF kept when present).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx::fms {

// Fixed columns of an entry line (0-based offsets).
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNameWidth = 13;  // offsets 0-12
inline constexpr std::size_t kSizeOffset = 14;
inline constexpr std::size_t kSizeWidth = 7;  // offsets 14-20
inline constexpr std::size_t kDateOffset = 23;
inline constexpr std::size_t kDateWidth = 8;  // offsets 23-30, mm-dd-yy
inline constexpr std::size_t kDescOffset = 32;
inline constexpr std::size_t kNumberOffset = 33;  // entry number of a "=" line
inline constexpr std::size_t kCodeWidth = 3;      // directory-code field at the end

enum class LineKind {
  kHeader,        // first line of a file beginning "\FMS"
  kComment,       // "*" first, or "\" first but no header
  kContinuation,  // blank first (upload lines among them)
  kNumbered,      // "=" first: numbered entry line
  kEntry,         // any other first byte
};

// The kind of a line by its first byte; first_line tells whether it is the
// first line of its file, the only place a header can stand. An empty piece
// counts as an entry line with no fields.
LineKind line_kind(std::string_view line, bool first_line);

// True when the line begins with "\FMS".
bool is_header(std::string_view line);

// The words of a header line after "\FMS", compared case-sensitively.
struct Header {
  bool top = false;       // the word TOP: continuation lines follow their entry
  bool chained = false;   // a CH( word was present
  std::string next_path;  // path of the last CH( word, as written
};
Header parse_header(std::string_view line);

// The line without its trailing LF (if any).
std::string_view without_lf(std::string_view line);

// The directory-code field: the three characters in front of the LF (or of
// the end of a line without LF). Empty when the line is shorter than that.
std::string_view code_field(std::string_view line);

// True for an upload line: two blanks, then "Uploaded" (case-sensitive).
bool is_upload_line(std::string_view line);

}  // namespace qx::fms
