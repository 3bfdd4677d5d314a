// Code page 437, the character set of the screen, the FMS files and the
// master list, as Unicode for display on a UTF-8 terminal. 0x00 shows as a
// blank; 0x01-0x1F and 0x7F show as the PC's pictographs (smiley, hearts,
// arrows, house), not as control characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

char32_t cp437_to_unicode(std::uint8_t b);

// The UTF-8 bytes of one character (1 to 3 bytes; static storage).
std::string_view cp437_to_utf8(std::uint8_t b);

// A whole string converted character by character.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace qx
