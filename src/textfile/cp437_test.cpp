// Code page 437 to Unicode and UTF-8.
#include "textfile/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace qx {
namespace {

// Decodes one UTF-8 sequence of 1 to 3 bytes; 0 when malformed.
char32_t decode_utf8(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    char32_t cp = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    return cp >= 0x80 ? cp : 0;
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    char32_t cp = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    return cp >= 0x800 ? cp : 0;
  }
  return 0;
}

TEST(Cp437, KnownCharacters) {
  struct Case {
    std::uint8_t byte;
    char32_t cp;
  } cases[] = {
      {0x00, U' '}, {0x20, U' '}, {0x01, U'☺'},      {0x02, U'☻'}, {0x03, U'♥'}, {0x0D, U'♪'},
      {0x1A, U'→'}, {0x1B, U'←'}, {0x1F, U'▼'},      {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'},      {0xB3, U'│'}, {0xBA, U'║'}, {0xBB, U'╗'},
      {0xBC, U'╝'}, {0xBF, U'┐'}, {0xC0, U'└'},      {0xC4, U'─'}, {0xC8, U'╚'}, {0xC9, U'╔'},
      {0xCD, U'═'}, {0xD9, U'┘'}, {0xDA, U'┌'},      {0xDB, U'█'}, {0xE1, U'ß'}, {0xE3, U'π'},
      {0xF8, U'°'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.cp) << "byte " << int(c.byte);
  }
}

TEST(Cp437, Utf8MatchesCodePointAndAllButTheBlanksAreDistinct) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    std::string_view u = cp437_to_utf8(byte);
    EXPECT_EQ(decode_utf8(u), cp437_to_unicode(byte)) << "byte " << b;
    char32_t cp = cp437_to_unicode(byte);
    EXPECT_FALSE(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) << "control at " << b;
    if (b != 0x00) {
      EXPECT_TRUE(seen.insert(cp).second) << "duplicate at " << b;
    }
  }
}

TEST(Cp437, StringConversion) {
  EXPECT_EQ(cp437_to_utf8(std::string_view("\xC9\xCD\xBB ok\x01", 7)), "╔═╗ ok☺");
  EXPECT_EQ(cp437_to_utf8(std::string_view("a\0b", 3)), "a b");
}

// What a Linux editor saves, read back one character at a time.
TEST(Cp437, Utf8CharactersAreReadWhereWellFormed) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
    char32_t code;
  };
  const Case cases[] = {
      {"\xC3\xA9 and more", 2, 0xE9},    // e acute
      {"\xE2\x95\x90", 3, 0x2550},       // a double box line
      {"\xF0\x9F\x98\x80", 4, 0x1F600},  // beyond the basic plane
      {"A", 0, 0},
      {"\x82", 0, 0},              // code page 437 e acute: a stray continuation byte
      {"\xC3", 0, 0},              // cut short
      {"\xC3A", 0, 0},             // not followed by a continuation byte
      {"\xC0\xA9", 0, 0},          // overlong
      {"\xE0\x80\xAF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const Utf8Char u = utf8_char_at(c.bytes);
    EXPECT_EQ(u.length, c.length) << c.bytes;
    EXPECT_EQ(u.code, c.code) << c.bytes;
  }
}

TEST(Cp437, EveryUpperByteIsFoundFromItsCharacter) {
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(b))), b) << b;
  EXPECT_EQ(unicode_to_cp437(U'A'), -1);
  EXPECT_EQ(unicode_to_cp437(0x263A), -1);  // the pictograph of 0x01
  EXPECT_EQ(unicode_to_cp437(0x20AC), -1);  // the euro sign: none
}

}  // namespace
}  // namespace qx
