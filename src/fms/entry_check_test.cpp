#include "fms/entry_check.h"

#include <gtest/gtest.h>

#include <string>

namespace qx::fms {
namespace {

constexpr std::size_t kLen = 56;  // characters before the LF

// An entry line of kLen characters and LF from its three checked fields;
// each field is padded (name) or must already have its exact width.
std::string entry(std::string name, std::string size = "    345", std::string date = "01-15-93") {
  name.resize(kNameWidth, ' ');
  std::string line = name + " " + size + "  " + date + " Assorted card games";
  line.resize(kLen - kCodeWidth, ' ');
  return line + "GAM\n";
}

std::string with_byte(std::string line, std::size_t offset, char c) {
  line[offset] = c;
  return line;
}

constexpr LineFlags kClean = 0;
constexpr LineFlags kLength = kLengthFlag;
constexpr LineFlags kName = kNameFlag;
constexpr LineFlags kSize = kSizeFlag;
constexpr LineFlags kDate = kDateFlag;
constexpr LineFlags kExtra = kExtraneousFlag;

struct Case {
  const char* what;
  std::string line;
  LineFlags want;
};

TEST(CheckLine, FieldsOfFullLengthLines) {
  const Case cases[] = {
      {"plain entry", entry("GAMES12.ZIP"), kClean},
      {"numbered, 8 after =", entry("=ABCDEFGH.ZIP"), kClean},
      {"8-character base", entry("ABCDEFGH.ZIP"), kClean},
      {"9-character base", entry("ABCDEFGHI.ZIP"), kName},
      {"9 characters, = not first", entry("AB=CDEFGH.ZIP"), kName},
      {"10 characters after =", entry("=ABCDEFGHI.ZI"), kName},
      {"4-character extension", entry("ABC.ZIPX"), kName},
      {"no extension", entry("README"), kClean},
      {"one dot after the extension", entry("ABC.ZIP."), kClean},
      {"two dots after the extension", entry("ABC.ZIP.."), kExtra},
      {"two dots in the name", entry("A.B.C"), kExtra},
      {"blank inside the base", entry("AB CD.ZIP"), kExtra},
      {"blank splits base and extension", entry("AB CD"), kClean},
      {"blank before the dot", entry("ABC .ZIP"), kClean},
      {"word after the name", entry("ABC.ZIP X"), kExtra},
      {"size 0", entry("A.ZIP", "      0"), kClean},
      {"seven digits", entry("A.ZIP", "1234567"), kClean},
      {"seven blanks", entry("A.ZIP", "       "), kSize},
      {"blank between digits", entry("A.ZIP", "  12 34"), kSize},
      {"left-aligned", entry("A.ZIP", "123    "), kSize},
      {"comma", entry("A.ZIP", "  1,234"), kSize},
      {"byte above 0x7f",
       entry("A.ZIP",
             "  12\xfd"
             "34"),
       kSize},
      {"date", entry("A.ZIP", "      1", "01-02-93"), kClean},
      {"one-digit month", entry("A.ZIP", "      1", "1-02-93 "), kDate},
      {"slashes", entry("A.ZIP", "      1", "01/02/93"), kDate},
      {"letter in the year", entry("A.ZIP", "      1", "01-02-9X"), kDate},
      {"date values not judged", entry("A.ZIP", "      1", "99-99-99"), kClean},
      {"bad size and bad date", entry("A.ZIP", "   12 3", "01.02.93"), kSize | kDate},
      {"offset 21 not blank", with_byte(entry("A.ZIP"), 21, 'x'), kExtra},
      {"offset 22 not blank", with_byte(entry("A.ZIP"), 22, 'x'), kExtra},
      {"offset 31 not blank", with_byte(entry("A.ZIP"), 31, 'x'), kExtra},
      {"offset 31 and a third token", with_byte(entry("A.B.C"), 31, 'x'), kExtra},
      {"offset 13 is not examined", with_byte(entry("A.ZIP"), 13, 'x'), kClean},
      {"description is not examined", with_byte(entry("A.ZIP"), 32, '\x01'), kClean},
      {"all bad", with_byte(entry("ABCDEFGHI.ZIP", "12     ", "01:02:93"), 21, '#'),
       kName | kSize | kDate | kExtra},
      {"numbered line gets the full check", entry("=NEWS.TXT", "    880", "2-1-93  "), kDate},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.line.size(), kLen + 1) << c.what;
    EXPECT_EQ(check_line(c.line, kLen + 1), c.want) << c.what;
  }
}

TEST(CheckLine, LengthAgainstTheReference) {
  std::string line = entry("A.ZIP");
  EXPECT_EQ(check_line(line, kLen + 2), kLength);
  EXPECT_EQ(check_line(line, kLen), kLength);
  std::string bad = entry("A.ZIP", "   12 3");
  EXPECT_EQ(check_line(bad, 10), kLength | kSize);
}

TEST(CheckLine, HeaderCommentAndContinuationGetTheLengthCheckOnly) {
  // Every column wrong for an entry line.
  std::string junk(kLen, '#');
  junk += "\n";
  for (char first : {'\\', '*', ' '}) {
    std::string line = with_byte(junk, 0, first);
    SCOPED_TRACE(line);
    EXPECT_EQ(check_line(line, line.size()), kClean);
    EXPECT_EQ(check_line(line, line.size() + 1), kLength);
  }
  // Any other first byte makes it an entry line.
  EXPECT_EQ(check_line(with_byte(junk, 0, '='), junk.size()), kName | kSize | kDate | kExtra);
  EXPECT_EQ(check_line(with_byte(junk, 0, '\t'), junk.size()), kName | kSize | kDate | kExtra);
}

TEST(CheckLine, ShortEntryLinesFailOnTheBytesTheyLack) {
  // Prefixes of a clean line, measured against their own length so that only
  // the fields speak.
  const std::string whole = entry("ABC.ZIP", "    123", "01-02-93");
  auto cut = [&](std::size_t n, const char* tail = "") { return whole.substr(0, n) + tail; };
  const Case cases[] = {
      {"name only, LF kept in the token", "README\n", kDate | kExtra},
      {"LF makes the base 9 bytes", "ABCDEFGH\n", kName | kDate | kExtra},
      {"empty line", "\n", kDate | kExtra},
      {"ends inside the size field", cut(19), kDate | kExtra},
      {"LF inside the size field", cut(19, "\n"), kSize | kDate | kExtra},
      {"ends inside the date", cut(27, "\n"), kDate | kExtra},
      {"ends after the date, no LF", cut(31), kExtra},
      {"LF at offset 31", cut(31, "\n"), kExtra},
      {"a blank at offset 31 completes the fields", cut(32), kClean},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_line(c.line, c.line.size()), c.want) << c.what;
  }
}

TEST(CheckLine, NeverReadsPastThePiece) {
  // Every prefix of a clean line, cut out of the whole line: the bytes after
  // the cut would pass every check if they were read.
  const std::string whole = entry("ABC.ZIP", "    123", "01-02-93");
  for (std::size_t n = 1; n <= 32; ++n) {
    SCOPED_TRACE(n);
    std::string_view view(whole.data(), n);
    LineFlags got = check_line(view, n);
    EXPECT_EQ(got, check_line(std::string(view), n));  // a copy has nothing beyond
    EXPECT_EQ((got & kDate) != 0, n < 31);
    EXPECT_EQ((got & kExtra) != 0, n < 32);
  }
}

// The lines that count_passing passes in a row are exactly those that
// check_line passes: each line put between clean ones, over every name
// field of "=", letters, blanks and dots in offsets 0-9, every size field
// of blanks, digits and a letter, and byte values at every examined offset.
TEST(CountPassing, AgreesWithCheckLine) {
  const std::string good = entry("GAMES12.ZIP");
  auto expect_agrees = [&](const std::string& line) {
    std::string run = good + good + line + good;
    std::size_t want = check_line(line, kLen + 1) ? 2 : 4;
    // Both ways where the processor has both.
    for (bool wide : {false, wide_compares()}) {
      ASSERT_EQ(count_passing(run.data(), kLen + 1, 4, wide), want) << line << " wide " << wide;
    }
  };
  const char name_bytes[] = {'A', ' ', '.', '='};
  for (unsigned code = 0; code < 4u * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3; ++code) {
    std::string line = good;
    unsigned c = code;
    line[0] = name_bytes[c % 4];
    c /= 4;
    for (std::size_t i = 1; i < 10; ++i, c /= 3) line[i] = name_bytes[c % 3];
    line.replace(10, 3, "   ");
    expect_agrees(line);
  }
  const char size_bytes[] = {' ', '7', 'x'};
  for (unsigned code = 0; code < 3u * 3 * 3 * 3 * 3 * 3 * 3; ++code) {
    std::string line = good;
    unsigned c = code;
    for (std::size_t i = kSizeOffset; i < kSizeOffset + kSizeWidth; ++i, c /= 3) {
      line[i] = size_bytes[c % 3];
    }
    expect_agrees(line);
  }
  for (std::size_t at = 0; at < kExaminedWidth + 1; ++at) {
    for (int b = 0; b < 256; ++b) expect_agrees(with_byte(good, at, static_cast<char>(b)));
  }
  for (const char* name : {"AB CD", "ABC .ZIP", "ABC.ZIP.", "ABC.ZIP..", "A.B.C", "=ABCDEFGH.ZIP",
                           "=ABCDEFGHI.Z", "ABCDEFGHI.ZIP", "ABC.ZIPX", ".ZIP", "  ABC", "ABC..ZIP",
                           "ABC. ZIP", "ABCDEFGH.ZIP.", "ABCDEFGHIJKLM", "A  .  .", ""}) {
    expect_agrees(entry(name));
  }
}

}  // namespace
}  // namespace qx::fms
