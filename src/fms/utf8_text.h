// UTF-8 text in a catalogue line: what an editor on Linux leaves when it
// saves a code page 437 catalogue as UTF-8. Each character outside ASCII
// then takes 2 to 4 bytes, so the line is longer than it looks and the
// list shows other characters (é as ├⌐). Both programs name it, with the
// first such character, so the sysop knows why the line's length is off.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx::fms {

struct Utf8Text {
  std::size_t chars = 0;   // well-formed multi-byte characters in the line
  std::size_t extra = 0;   // their bytes beyond one each
  std::string_view first;  // the bytes of the first of them
};

// The well-formed UTF-8 multi-byte characters of a line (textfile/cp437.h
// tells which are); of 2 bytes only those that code page 437 has too,
// since frame characters of code page 437 text can form the others.
Utf8Text find_utf8_text(std::string_view line);

// The first character in words, e.g. "é as 2 bytes", or "€ as 3 bytes,
// which code page 437 does not have".
std::string utf8_text_words(const Utf8Text& t);

}  // namespace qx::fms
