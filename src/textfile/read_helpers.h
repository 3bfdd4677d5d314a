// What the streaming reader (text_reader.h) and the window reader
// (block_reader.h) share: opening an existing file named by a DOS path, and
// the copy of plain bytes up to the first LF, CR or 0x1A.
#pragma once

#include <cstddef>
#include <string_view>

namespace qx {

// Opens the existing file for reading; -1 with errno set when it cannot be
// opened or is a directory (EISDIR).
int open_existing_for_reading(std::string_view dos_path);

inline bool is_text_special(char c) {
  return c == '\n' || c == '\r' || c == 0x1A;
}

// Copies the bytes of p[0..limit) that precede the first LF, CR or 0x1A to
// dst and returns their count (limit when there is none). avail >= limit
// bytes may be read at p, so whole 16-byte blocks are tested and copied past
// the limit while they stay within avail; dst needs room for limit + 15
// bytes, and what lands after the count is garbage.
std::size_t copy_plain(char* dst, const char* p, std::size_t limit, std::size_t avail);

}  // namespace qx
