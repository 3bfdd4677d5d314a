// Finding UTF-8 text in a line of code page 437.
#include "fms/utf8_text.h"

#include <cstdint>
#include <cstring>

#include "textfile/cp437.h"

namespace qx::fms {

Utf8Text find_utf8_text(std::string_view line) {
  Utf8Text t;
  const char* p = line.data();
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n) {
    // Catalogue lines are ASCII nearly always: 8 bytes at a time while no
    // byte has its top bit set.
    std::uint64_t w;
    if (i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(p[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = utf8_char_at(line.substr(i));
    // Two bytes of code page 437 text can form UTF-8 by chance: a frame
    // or block character, then one of 0x80-0xBF (─┐ is U+013F). What an
    // editor saves as 2 bytes is nearly always a letter or sign that code
    // page 437 has as well (é, ü, £, °); 3 and 4 bytes of such text
    // hardly ever meet.
    if (c.length == 0 || (c.length == 2 && unicode_to_cp437(c.code) < 0)) {
      ++i;
      continue;
    }
    if (t.chars++ == 0) t.first = line.substr(i, c.length);
    t.extra += c.length - 1;
    i += c.length;
  }
  return t;
}

std::string utf8_text_words(const Utf8Text& t) {
  std::string words(t.first);
  words += " as ";
  words += std::to_string(t.first.size());
  words += " bytes";
  if (unicode_to_cp437(utf8_char_at(t.first).code) < 0)
    words += ", which code page 437 does not have";
  return words;
}

}  // namespace qx::fms
