// The configuration file's layout and its quirks, and the settings line.
#include "quilldex/setup/config.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "quilldex/fatal_error.h"
#include "screen/screen.h"
#include "support/support.h"

namespace qx {
namespace {

// The settings of bytes read through a one-byte buffer, so every line
// crosses refills.
Config parse_bytes(std::string_view bytes) {
  TextReader in(1);
  in.open_memory(bytes);
  return parse_config(in);
}

const std::string kHead = "C:\\BBS\\FILES.BBS\nDIRS.TXT\nMASTER.LST\nAll the files\n";

// One whole configuration file and the settings it must give; the name only labels a failure.
struct ConfigCase {
  const char* name;
  std::string bytes;
  Config want;
};

// The settings expected of a file that begins with kHead. The range ends come as int so that cases
// can pass plain numbers, and they must fit 16 bits, as the casts below would wrap them.
Config make(int sorttype, int revsort, std::string header, std::string footer, std::string archiver,
            int lo, int hi) {
  Config c;
  c.fmsfile = "C:\\BBS\\FILES.BBS";
  c.dirfile = "DIRS.TXT";
  c.listfile = "MASTER.LST";
  c.title = "All the files";
  c.sorttype = sorttype;
  c.revsort = revsort;
  c.headerfile = std::move(header);
  c.footerfile = std::move(footer);
  c.archiver = std::move(archiver);
  c.rangelo = static_cast<std::int16_t>(lo);
  c.rangehi = static_cast<std::int16_t>(hi);
  return c;
}

// Compares field by field with EXPECT, so one run reports every field that differs. A field added
// to Config is not checked until it gets a line here.
void expect_cfg(const Config& got, const Config& want) {
  EXPECT_EQ(got.fmsfile, want.fmsfile);
  EXPECT_EQ(got.dirfile, want.dirfile);
  EXPECT_EQ(got.listfile, want.listfile);
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.sorttype, want.sorttype);
  EXPECT_EQ(got.revsort, want.revsort);
  EXPECT_EQ(got.headerfile, want.headerfile);
  EXPECT_EQ(got.footerfile, want.footerfile);
  EXPECT_EQ(got.archiver, want.archiver);
  EXPECT_EQ(got.rangelo, want.rangelo);
  EXPECT_EQ(got.rangehi, want.rangehi);
}

TEST(ParseConfig, Layout) {
  const std::string six = kHead + "A\nN\n";
  const std::string nine = six + "HEAD.TXT\nFOOT.TXT\nPKZIP.EXE\n";
  const ConfigCase cases[] = {
      {"six lines: optional settings take their defaults", six,
       make('A', 'N', "", "", "", 0, 32767)},
      {"all ten lines", nine + "5,10\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 5, 10)},
      {"CR LF line ends",
       "C:\\BBS\\FILES.BBS\r\nDIRS.TXT\r\nMASTER.LST\r\nAll the files\r\nd\r\ny\r\n"
       "\r\n\r\nARJ.EXE\r\n7,9\r\n",
       make('d', 'y', "", "", "ARJ.EXE", 7, 9)},
      {"range with blanks", nine + " 5, 10\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 5, 10)},
      {"range with a third number", nine + "5,10,20\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 5, 10)},
      {"range after leading commas", nine + ",5,10\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 5, 10)},
      {"range without a high end", nine + "10,\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 10, 0)},
      {"range without a comma", nine + "10\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 10, 0)},
      {"negative low end", nine + "-3,7\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", -3, 7)},
      {"low 16 bits: 65536 and 65537", nine + "65536,65537\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 0, 1)},
      {"low 16 bits: 32768 wraps negative", nine + "32768,+40000",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", -32768, -25536)},
      {"empty line 10: default range", nine + "\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 0, 32767)},
      {"only commas in line 10", nine + ",,\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 0, 0)},
      {"empty line 7 with line 8: footer, no header", six + "\nFOOT.TXT\n",
       make('A', 'N', "", "FOOT.TXT", "", 0, 32767)},
      {"the word Alpha in line 5 shifts every later setting", kHead + "Alpha\nY\nH\nF\n1,2\n",
       make('A', 'p', "a", "Y", "H", 0, 0)},
      {"file ending after line 4", kHead, make(-1, -1, "", "", "", 0, 32767)},
      {"file ending inside line 6", kHead + "a\n", make('a', -1, "", "", "", 0, 32767)},
      {"a ^Z ends the file", six + "\x1AHEAD.TXT\n", make('A', 'N', "", "", "", 0, 32767)},
      {"nothing after line 10 is read", nine + "1,2\nEXTRA\n",
       make('A', 'N', "HEAD.TXT", "FOOT.TXT", "PKZIP.EXE", 1, 2)},
      {"last line without line end", six + "HEAD.TXT",
       make('A', 'N', "HEAD.TXT", "", "", 0, 32767)},
  };
  for (const auto& c : cases) {
    // The checks sit in a shared helper, so without the name a failure would not tell which case
    // it came from.
    SCOPED_TRACE(c.name);
    expect_cfg(parse_bytes(c.bytes), c.want);
  }
}

TEST(ParseConfig, MissingOrEmptyRequiredLinesGiveEmptyFields) {
  Config c = parse_bytes("FMS\n\n");
  EXPECT_EQ(c.fmsfile, "FMS");
  EXPECT_EQ(c.dirfile, "");
  EXPECT_EQ(c.listfile, "");
  EXPECT_EQ(c.title, "");
  // Reading a character at the end of the file gives -1, which no byte can be mistaken for.
  EXPECT_EQ(c.sorttype, -1);
  Config e = parse_bytes("");
  EXPECT_EQ(e.fmsfile, "");
  EXPECT_EQ(e.rangehi, 32767);
}

TEST(ParseConfig, LongLinesAreKeptInPiecesOf160) {
  // The path fits into one piece of 160, while the title does not.
  std::string path(100, 'p'), title(200, 't');
  Config c = parse_bytes(path + "\nD\nL\n" + title + "\nA\nN\n");
  EXPECT_EQ(c.fmsfile, path);  // longer than 79: kept whole
  // 200 characters arrive as a piece of 160 and one of 40: the second piece
  // counts as the next line, so line 5's character is the title's 161st.
  EXPECT_EQ(c.title, std::string(160, 't'));
  EXPECT_EQ(c.sorttype, 't');
  EXPECT_EQ(c.revsort, 't');
}

// Values are cut to 16 bits and then read as signed: 65535 is 0xFFFF and gives -1, and 4294967297
// is 2^32 + 1 and gives 1. In "- 3" the blank behind the sign ends the number before any digit, so
// the result is 0.
TEST(ParseRangeNumber, Conversion) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"5", 5},          {" \t\v\f\r\n42x", 42},
      {"+7", 7},         {"-3", -3},
      {"", 0},           {"abc", 0},
      {"- 3", 0},        {"32767", 32767},
      {"32768", -32768}, {"65535", -1},
      {"65536", 0},      {"65537", 1},
      {"4294967297", 1}, {"-65537", -1},
      {"12,34", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_range_number(c.text), c.value) << c.text;
  // Digits beyond 32 bits wrap as 32-bit arithmetic does, without failing.
  std::uint32_t v = 0;
  // Unsigned arithmetic wraps modulo 2^32 by definition, so the expected value can be worked out
  // here without a signed overflow.
  for (char ch : std::string("99999999999999999999")) v = v * 10 + std::uint32_t(ch - '0');
  EXPECT_EQ(parse_range_number("99999999999999999999"), std::int16_t(std::uint16_t(v)));
}

TEST(ReadConfig, ReadsTheFile) {
  test::ScratchDir dir;
  std::string path = dir.file("QUILLDEX.CFG");
  test::write_file(path, kHead + "a\ny\n\n\nPKZIP\n3,4\n");
  expect_cfg(read_config(path), make('a', 'y', "", "", "PKZIP", 3, 4));
}

// The file is never written, so the open must fail, and the error has to carry both the path and
// the errno of that open.
TEST(ReadConfig, MissingFileIsAFatalErrorNamingThePath) {
  test::ScratchDir dir;
  std::string path = dir.file("NOPE.CFG");
  try {
    read_config(path);
    // Reached only when read_config returns normally; without it a missing exception would let the
    // test pass.
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Error opening config file");
    EXPECT_EQ(e.argument, path);
    EXPECT_EQ(e.err, ENOENT);
  }
}

}  // namespace
}  // namespace qx
