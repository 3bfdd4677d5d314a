// Code page 437, the character set of the screen, the FMS files and the
// master list, as Unicode for display on a UTF-8 terminal. 0x00 shows as a
// blank; 0x01-0x1F and 0x7F show as the PC's pictographs (smiley, hearts,
// arrows, house), not as control characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

char32_t cp437_to_unicode(std::uint8_t b);

// The UTF-8 bytes of one character (1 to 3 bytes; static storage).
std::string_view cp437_to_utf8(std::uint8_t b);

// A whole string converted character by character.
std::string cp437_to_utf8(std::string_view bytes);

// A UTF-8 multi-byte character at the start of bytes, as a Linux editor
// saves one: its length (2 to 4 bytes) and its code point. Length 0 when
// bytes does not begin with a well-formed multi-byte sequence (an ASCII
// byte, a byte of code page 437 text, an overlong or cut sequence, a
// surrogate), which is what code page 437 text almost always holds.
struct Utf8Char {
  std::size_t length = 0;
  char32_t code = 0;
};
Utf8Char utf8_char_at(std::string_view bytes);

// The byte from 0x80 to 0xFF that code page 437 shows as the character, or
// -1 when none does (the pictographs of the control bytes are not taken:
// a catalogue holds no control bytes).
int unicode_to_cp437(char32_t c);

}  // namespace qx
