// The text of the banner, heading and totals boxes, and the header copy.
#include "quilldex/list/list_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "quilldex/fatal_error.h"
#include "screen/screen.h"
#include "support/support.h"
#include "textfile/text_writer.h"

namespace qx {
namespace {

// The box-drawing characters of the expected texts below, written in UTF-8
// for legibility, turned into their code page 437 bytes.
std::string cp437(std::string_view utf8) {
  static const std::pair<std::string_view, char> kMap[] = {
      {"│", '\xB3'}, {"─", '\xC4'}, {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'},
      {"┘", '\xD9'}, {"├", '\xC3'}, {"┤", '\xB4'}, {"┬", '\xC2'}, {"┴", '\xC1'},
  };
  std::string r;
  // The index moves inside the body because a step is either one whole key, several bytes long in
  // UTF-8, or a single plain byte. Each glyph shrinks to one byte, so a box drawn 79 glyphs wide
  // compares equal to 79 bytes of output.
  for (std::size_t i = 0; i < utf8.size();) {
    bool hit = false;
    for (auto [u, b] : kMap) {
      if (utf8.substr(i, u.size()) == u) {
        r += b;
        i += u.size();
        hit = true;
        break;
      }
    }
    // Letters, blanks and the LF match no key and pass through unchanged.
    if (!hit) r += utf8[i++];
  }
  return r;
}

// Splits at each LF and drops it. The empty line that opens a heading or totals box is kept as
// element 0, so the top edge of those boxes is element 1, while in the banner it is element 0.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> r;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    EXPECT_NE(lf, std::string::npos) << "text must end in LF";
    // The expectation above does not stop the function, and going on with npos would wrap at round
    // to 0 and start the text again without end.
    if (lf == std::string::npos) break;
    r.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return r;
}

// Blanks before and after the text between the two edges of a box line.
std::pair<std::size_t, std::size_t> margins(const std::string& line, std::string_view text) {
  std::size_t at = line.find(text);
  EXPECT_NE(at, std::string::npos) << line;
  // The left edge takes one byte, hence at - 1, and the right edge is left out by size() - 1. A
  // 31-byte date found at 23 in a 79-byte line gives 22 and 79 - 1 - 54 = 24.
  return {at - 1, line.size() - 1 - (at + text.size())};
}

TEST(ListLayout, UpdatedTextHasNoLeadingZerosAndTheAmPmRule) {
  struct Case {
    int hour, minute;
    const char* want;
  };
  // Midnight stays hour 0 and noon stays 12, since 12 is taken off from 13 upwards; the suffix
  // changes at 12 already. So 12:59 is still "12:59pm" and 13:00 becomes "1:00pm".
  const Case cases[] = {
      {0, 5, "0:05am"},    {0, 0, "0:00am"},   {9, 7, "9:07am"},
      {11, 59, "11:59am"}, {12, 0, "12:00pm"}, {12, 30, "12:30pm"},
      {12, 59, "12:59pm"}, {13, 0, "1:00pm"},  {23, 59, "11:59pm"},
  };
  for (const auto& c : cases) {
    ClockTime t{1993, 3, 5, c.hour, c.minute};
    EXPECT_EQ(updated_text(t), std::string("Last Updated 3/5/1993 at ") + c.want);
  }
  EXPECT_EQ(updated_text(ClockTime{2024, 12, 25, 18, 40}), "Last Updated 12/25/2024 at 6:40pm");
}

TEST(ListLayout, TitleCentredWithTheOddBlankOnTheLeft) {
  struct Case {
    std::size_t t, left, right;
  };
  // The left margin is (78 - t) / 2 rounded down and the right one is what remains of 77. For t =
  // 10 that is 34 and 33; for t = 11, 67 / 2 gives 33 and leaves 33.
  const Case cases[] = {{10, 34, 33}, {11, 33, 33}, {0, 39, 38}, {64, 7, 6}, {30, 24, 23}};
  for (const auto& c : cases) {
    std::string title(c.t, 'T');
    auto lines = lines_of(banner_text(title, ClockTime{}));
    ASSERT_EQ(lines.size(), 6u);
    const std::string& l = lines[1];
    ASSERT_EQ(l.size(), 79u) << "t=" << c.t;
    EXPECT_EQ(l, '\xB3' + std::string(c.left, ' ') + title + std::string(c.right, ' ') + '\xB3')
        << "t=" << c.t;
  }
}

TEST(ListLayout, DateLineOneColumnLeftOfTheTitleRule) {
  // d = 31: 22 left, 24 right; d = 34: 21 and 22; d = 33: 21 and 23.
  struct Case {
    ClockTime t;
    std::size_t left, right;
  };
  // The left margin is (78 - d) / 2 - 1, rounded down before the 1 is taken off. With d = 33 that
  // is 22 - 1 = 21, and 77 - 33 - 21 leaves 23. One- and two-digit months, days and hours give the
  // different lengths.
  const Case cases[] = {
      {{1993, 3, 5, 9, 7}, 22, 24},
      {{1993, 12, 25, 23, 59}, 21, 22},
      {{1993, 12, 5, 23, 59}, 21, 23},
  };
  for (const auto& c : cases) {
    std::string date = updated_text(c.t);
    auto lines = lines_of(banner_text("X", c.t));
    ASSERT_EQ(lines.size(), 6u);
    ASSERT_EQ(lines[4].size(), 79u) << date;
    EXPECT_EQ(margins(lines[4], date), std::make_pair(c.left, c.right)) << date;
  }
}

TEST(ListLayout, BannerBoxWholeText) {
  std::string want = cp437(
      "┌─────────────────────────────────────────────────────────────────────────────┐\n"
      "│                              Sunrise BBS Files                              │\n"
      "│                        Master List of Download Files                        │\n"
      "│                                                                             │\n"
      "│                      Last Updated 3/5/1993 at 9:07am                        │\n"
      "└─────────────────────────────────────────────────────────────────────────────┘\n");
  EXPECT_EQ(banner_text("Sunrise BBS Files", ClockTime{1993, 3, 5, 9, 7}), want);
}

TEST(ListLayout, OverlongTitleIsWrittenWhole) {
  // Here (78 - 80) / 2 is -1 and the right margin comes to -3. Both must be held at no blanks,
  // because a negative count turned into a size would ask for an enormous string. The line grows
  // to 82 bytes with its edges intact.
  std::string title(80, 'T');
  auto lines = lines_of(banner_text(title, ClockTime{}));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], '\xB3' + title + '\xB3');
}

TEST(ListLayout, HeadingBoxWholeText) {
  // The code GAM takes no part in the heading; the name and the description are what the box
  // shows.
  Directory d{"GAMES", {"GAM"}, "Games and puzzles"};
  std::string want = cp437(
      "\n"
      "┌───────────────┬─────────────────────────────────────────────────────────────┐\n"
      "│ GAMES         │ Games and puzzles                                           │\n"
      "├───────────────┴─────────────────────────────────────────────────────────────┤\n"
      "│  Number of files: 12                            Number of bytes: 345678     │\n"
      "├────────────┬────────┬────────┬──────────────────────────────────────────────┤\n"
      "│ Filename   │  Size  │  Date  │  Description                                 │\n"
      "└────────────┴────────┴────────┴──────────────────────────────────────────────┘\n");
  EXPECT_EQ(dir_heading_text(d, 12, 345678), want);
}

TEST(ListLayout, HeadingColumnsAndWidths) {
  Directory d{"UTIL", {"UTL"}, "Utilities"};
  auto lines = lines_of(dir_heading_text(d, 0, 0));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "");
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(lines[i].size(), 79u) << "line " << i;
  // The inner bar of lines 1-3 in column 17; those of lines 5-7 in 14, 23, 32.
  EXPECT_EQ(lines[1][16], '\xC2');
  EXPECT_EQ(lines[2][16], '\xB3');
  EXPECT_EQ(lines[3][16], '\xC1');
  for (std::size_t i : {5u, 6u, 7u}) {
    for (std::size_t col : {14u, 23u, 32u}) {
      EXPECT_NE(lines[i][col - 1], '\xC4') << "line " << i << " column " << col;
      EXPECT_NE(lines[i][col - 1], ' ') << "line " << i << " column " << col;
    }
  }
  EXPECT_NE(lines[4].find("Number of files: 0    "), std::string::npos);
  // The zero is padded to its field of 9 and followed by the two blanks that close the row, which
  // makes ten blanks.
  EXPECT_NE(lines[4].find("Number of bytes: 0          "), std::string::npos);
}

TEST(ListLayout, WideFieldsPushTheirLineRight) {
  struct Case {
    Directory d;
    std::int64_t files, bytes;
    std::size_t line, width;
  };
  // The line member is an index into the split text: 2 is the row of name and description, 4 the
  // row of counts. The width is 79 plus whatever each field overruns: 11 digits in a field of 4
  // add 7, and 10 digits in a field of 9 add 1.
  const Case cases[] = {
      {{"UTIL", {}, std::string(64, 'D')}, 1, 1, 2, 84},             // desc of 64: five wider
      {{"LONGNAME12345", {}, "x"}, 1, 1, 2, 79},                     // name of 13 still fits
      {{"LONGNAME123456", {}, "x"}, 1, 1, 2, 80},                    // 14 pushes by one
      {{"U", {}, "x"}, 12345, 1, 4, 80},                             // 5-digit count
      {{"U", {}, "x"}, 1, 1234567890, 4, 80},                        // 10-digit bytes
      {{"U", {}, "x"}, 99999999999LL, 5000000000LL, 4, 79 + 7 + 1},  // 64-bit, whole
      {{"U", {}, "x"}, -1, -12345678, 4, 79},                        // minus signs fit here
  };
  for (const auto& c : cases) {
    auto lines = lines_of(dir_heading_text(c.d, c.files, c.bytes));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[c.line].size(), c.width) << lines[c.line];
    EXPECT_EQ(lines[c.line].back(), '\xB3');
    // The counts stand in row 4, so the cases about names and descriptions have no number to look
    // for.
    if (c.line == 4) {
      EXPECT_NE(lines[4].find(std::to_string(c.files)), std::string::npos);
      EXPECT_NE(lines[4].find(std::to_string(c.bytes)), std::string::npos);
    }
  }
}

TEST(ListLayout, TotalsBoxWholeText) {
  std::string want = cp437(
      "\n"
      "┌─────────────────────────────────────────────────────────────────────────────┐\n"
      "│       Total number of files in all directories:  17                         │\n"
      "│       Total number of bytes in all directories:  2304512                    │\n"
      "└─────────────────────────────────────────────────────────────────────────────┘\n");
  EXPECT_EQ(totals_text(17, 2304512), want);
  // Counts past 16 and 32 bits are written whole, never wrapped.
  auto lines = lines_of(totals_text(40000, 5000000000LL));
  // Five digits fill the field of 5 exactly; the blank searched for after them belongs to the
  // fixed run that follows the field.
  EXPECT_NE(lines[2].find(":  40000 "), std::string::npos);
  EXPECT_NE(lines[3].find(":  5000000000 "), std::string::npos);
  EXPECT_EQ(lines[3].size(), 79u);
  // The bytes field is 10 wide, so the 10-digit total above keeps the line at 79 and these 11
  // digits push the edge out by one.
  EXPECT_EQ(lines_of(totals_text(1, 12345678901LL))[3].size(), 80u);
}

// append_text_file against real files in a scratch directory, each piece
// written to a list.
std::function<void(std::string_view)> into(TextWriter& out) {
  // The writer is held by reference, so it must outlive the function returned.
  return [&out](std::string_view piece) { out.write(piece); };
}

// Members are built in the order they are declared: list needs dir, and status needs screen, so
// neither pair can be swapped.
struct AppendTest : ::testing::Test {
  test::ScratchDir dir;
  std::string list = dir.file("LIST.TXT");
  Screen screen;
  StatusPanel status{screen, Panel{}};

  std::string copy(const std::string& bytes) {
    test::write_file(dir.file("HEADER.TXT"), bytes);
    TextWriter out;
    out.attach(test::create_for_writing(list));
    EXPECT_TRUE(out.is_open());
    append_text_file(dir.file("HEADER.TXT"), "header", status, into(out));
    // Closing comes before the read, so that text still in the writer's buffer is in the file when
    // it is compared.
    EXPECT_TRUE(out.close());
    return test::read_file(list);
  }
};

TEST_F(AppendTest, CopiesByDosTextRules) {
  struct Case {
    std::string in, out;
  };
  // CR LF and bare LF come out alike, since the reader drops the CR and the writer puts one before
  // each LF. The literal with 0x1A is split after the escape because the "a" of "after" is a hex
  // digit and would be taken as part of it.
  const Case cases[] = {
      {"line one\r\nline two\r\n", "line one\r\nline two\r\n"},
      {"unix\nends\n", "unix\r\nends\r\n"},
      {"no line end", "no line end"},  // nothing added
      {"", ""},                        // nothing at all
      {"before\r\nstop\x1A"
       "after\r\n",
       "before\r\nstop"},                                              // 0x1A ends the file
      {std::string(170, 'x') + "\n", std::string(170, 'x') + "\r\n"},  // long lines whole
      {"\xB0\xDB box \xC4\n", "\xB0\xDB box \xC4\r\n"},                // 8-bit bytes unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(copy(c.in), c.out) << c.in;
}

TEST_F(AppendTest, ShowsTheLabelAtColumn16Row2) {
  Screen& s = screen;
  // The window is 74 columns wide. Its column 16 is screen column 3 + 15 and its row 2 is screen
  // row 11; goto_xy counts within the window, cell on the whole screen.
  s.set_window(3, 10, 76, 15);
  s.goto_xy(16, 2);
  s.put_text(std::string(60, '#'));  // an old, longer message
  // Set after the old message is drawn, so finding this colour in the cells shows that they were
  // written anew.
  s.set_attr(0x3E);
  copy("x\n");
  std::string row;
  for (int c = 3; c <= 76; ++c) row += static_cast<char>(s.cell(c, 11).ch);
  // 15 blanks, 32 characters of message and 27 blanks make up the 74 columns, so nothing of the
  // old message may remain to its right.
  EXPECT_EQ(row, std::string(15, ' ') + "Adding header file to output...." + std::string(27, ' '));
  EXPECT_EQ(s.cell(3 + 15, 11).attr, 0x3E);  // the colours in force
  EXPECT_EQ(s.cell(76, 11).attr, 0x3E);
}

TEST_F(AppendTest, ListFileAsItsOwnFooterIsCopiedOnceAndTheCopyEnds) {
  // The footer is the list being written, which already holds more than
  // the writer's buffer: the copy takes what the file held when it was
  // opened, and ends although every piece copied makes the file longer.
  // It runs in a child with an alarm, so a copy that never ends fails the
  // test instead of filling the disk.
  std::string body;
  while (body.size() <= 2 * TextWriter::kBufferSize) body += "entry line of the list\n";
  // The child leaves through _Exit, which runs no destructors of its copy of the fixture, and the
  // parent then reads the file it wrote. Status 2 means the list could not be created and 3 that
  // closing failed; the alarm ends the child by a signal. None of these passes as an exit with 0.
  EXPECT_EXIT(
      {
        ::alarm(20);
        TextWriter out;
        out.attach(test::create_for_writing(list));
        if (!out.is_open()) std::_Exit(2);
        out.write(body);
        append_text_file(list, "footer", status, into(out));
        std::_Exit(out.close() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  std::string got = test::read_file(list);
  std::string crlf;
  for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // When it was opened as the footer the list held some of the body but perhaps not its tail,
  // which could still be in the writer's buffer. The result is therefore longer than one body and
  // at most two, and what follows the first is compared with a beginning of the body, which may
  // stop inside a line.
  ASSERT_GT(got.size(), crlf.size());
  ASSERT_LE(got.size(), 2 * crlf.size());
  EXPECT_EQ(got.substr(0, crlf.size()), crlf);
  EXPECT_EQ(got.substr(crlf.size()), crlf.substr(0, got.size() - crlf.size()));
}

TEST_F(AppendTest, MissingFileIsFatal) {
  TextWriter out;
  out.attach(test::create_for_writing(list));
  ASSERT_TRUE(out.is_open());
  std::string path = dir.file("NOPE.TXT");
  // Caught by hand because the fields of the error are checked, not just its type: the message,
  // the path as given, and the system's reason for the failed open.
  try {
    append_text_file(path, "footer", status, into(out));
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to open file");
    EXPECT_EQ(e.argument, path);
    EXPECT_EQ(e.err, ENOENT);
  }
}

}  // namespace
}  // namespace qx
