// What the text reader (text_reader.h) and the readers of the list's file
// maps share: opening an existing file named by a DOS path, the
// byte-order mark they skip, the copy of plain bytes up to the first LF, CR or 0x1A, and the
// step that builds a piece from them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textfile/dos_path.h"
#include "textfile/regular_file.h"

namespace qx {

// Opens the existing file for reading; -1 with errno set when it cannot be
// opened or is a directory (EISDIR), or, for FileKind::kRegular, is not a
// regular file (see regular_file.h).
int open_existing_for_reading(std::string_view dos_path, FileKind kind = FileKind::kAny);

// Why opening dos_path for reading failed with err, in words for the
// operator: the drive's reason (drive_failure_reason) where there is one,
// "not a regular file" for the EINVAL of FileKind::kRegular, else the
// system's text for err.
std::string open_failure_reason(std::string_view dos_path, int err,
                                const EnvLookup& env = process_environment);

// The UTF-8 byte-order mark that Windows editors put in front of a text
// file. At offset 0 it is no part of the text: every reader starts after it,
// and positions stay true byte offsets (the first line then starts at 3).
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline bool is_text_special(char c) {
  return c == '\n' || c == '\r' || c == 0x1A;
}

// Copies the bytes of p[0..limit) that precede the first LF, CR or 0x1A to
// dst and returns their count (limit when there is none). avail >= limit
// bytes may be read at p, so whole 16-byte blocks are tested and copied past
// the limit while they stay within avail; dst needs room for limit + 15
// bytes, and what lands after the count is garbage.
std::size_t copy_plain(char* dst, const char* p, std::size_t limit, std::size_t avail);

// One step of reading a piece from avail bytes at p: appends to piece[n..]
// the plain bytes (at most limit = min(avail, room left)), then takes the
// byte that stopped them. An LF is kept and ends the piece; a CR is dropped
// (CR LF taken at once when the LF is among the avail bytes); a 0x1A ends
// the file and is not consumed. consumed tells how many bytes of p were used.
enum class PieceStep {
  kMore,  // go on: the piece has room, or more bytes are needed
  kLine,  // the piece ends with its LF
  kEnd,   // a 0x1A: the file ends here
};
PieceStep piece_step(char* piece, std::size_t& n, const char* p, std::size_t limit,
                     std::size_t avail, std::size_t& consumed);

// True when a step ended the piece (its LF, or a 0x1A, which also sets eof).
inline bool ends_piece(PieceStep step, bool& eof) {
  if (step == PieceStep::kEnd) eof = true;
  return step != PieceStep::kMore;
}

}  // namespace qx
