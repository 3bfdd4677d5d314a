// The console rules of the screen model: writing text, the window, the
// cursor, attributes and direct cell access.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qx {
namespace {

// The three attributes differ, so a cell's attribute tells whether it lies outside the window, was
// only cleared, or was written or scrolled in.
constexpr std::uint8_t kOutside = 0x07;  // attribute of the cells around the window
constexpr std::uint8_t kCleared = 0x30;  // the window's attribute before writing
constexpr std::uint8_t kWriting = 0x1E;  // the attribute text is written in

// Counts the calls it receives, so that tests can check what the screen reports without a display.
struct Recorder : Presenter {
  int changes = 0, presents = 0, bells = 0;
  void changed() override { ++changes; }
  void present_now() override { ++presents; }
  void bell() override { ++bells; }
};

// A screen filled with 'x' outside a cleared window, attribute set for writing.
void prepare(Screen& s, int left, int top, int right, int bottom) {
  // write_cell uses screen coordinates and ignores the window, so the whole screen can be filled
  // before the window is set.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) s.write_cell(c, r, 'x', kOutside);
  }
  s.set_window(left, top, right, bottom);
  s.set_attr(kCleared);
  s.clear_window();
  // Changed only after the clearing. Cells that the test does not touch keep kCleared and can be
  // told from written ones.
  s.set_attr(kWriting);
}

// The window's characters row by row, and its attributes coded as W
// (written attribute), C (cleared attribute) or ? (anything else).
std::vector<std::string> window_chars(const Screen& s) {
  // Reads the window's current bounds from the screen, so the result has one string per window
  // row, each as long as the window is wide.
  std::vector<std::string> rows;
  for (int r = s.win_top(); r <= s.win_bottom(); ++r) {
    std::string row;
    for (int c = s.win_left(); c <= s.win_right(); ++c) row += char(s.cell(c, r).ch);
    rows.push_back(row);
  }
  return rows;
}

// A '?' in the result appears in no expected value, so an attribute that is neither of the two
// makes the comparison fail.
std::vector<std::string> window_attrs(const Screen& s) {
  std::vector<std::string> rows;
  for (int r = s.win_top(); r <= s.win_bottom(); ++r) {
    std::string row;
    for (int c = s.win_left(); c <= s.win_right(); ++c) {
      std::uint8_t a = s.cell(c, r).attr;
      row += a == kWriting ? 'W' : a == kCleared ? 'C' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// True when no cell outside the window changed.
bool outside_untouched(const Screen& s) {
  // Relies on prepare having filled the screen, and on the window being the same as then, because
  // inside and outside are judged by the current window.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      bool inside =
          c >= s.win_left() && c <= s.win_right() && r >= s.win_top() && r <= s.win_bottom();
      Cell cell = s.cell(c, r);
      if (!inside && (cell.ch != 'x' || cell.attr != kOutside)) return false;
    }
  }
  return true;
}

// One table row for the test below. The window is given in screen coordinates, but the expected
// cursor is relative to it.
struct WriteCase {
  const char* name;
  int left, top, right, bottom;  // the window
  std::string text;
  std::vector<std::string> chars;  // expected window content
  std::vector<std::string> attrs;
  int x, y;  // expected cursor, window-relative
  int bells;
};

// Each case writes one string into a freshly prepared window. In the 4 x 2 window, "abcdefgh"
// fills both rows; the 'h' in the last column scrolls at once, so "efgh" moves up and the cursor
// stands at (1, 2). The new blank row is expected as W, not C, because scrolling blanks in the
// current attribute. A one-row window loses "abcd" in the same way, and "abcdef" leaves only "ef".
TEST(ScreenWrite, Rules) {
  const WriteCase cases[] = {
      {"fills the row: cursor wraps right after the last column",
       3,
       2,
       7,
       4,
       "abcde",
       {"abcde", "     ", "     "},
       {"WWWWW", "CCCCC", "CCCCC"},
       1,
       2,
       0},
      {"the next character lands on the next row",
       3,
       2,
       7,
       4,
       "abcdef",
       {"abcde", "f    ", "     "},
       {"WWWWW", "WCCCC", "CCCCC"},
       2,
       2,
       0},
      {"a full last row scrolls the window up at once",
       3,
       2,
       6,
       3,
       "abcdefgh",
       {"efgh", "    "},
       {"WWWW", "WWWW"},
       1,
       2,
       0},
      {"scrolling keeps going on the last row",
       3,
       2,
       6,
       3,
       "abcdefghij",
       {"efgh", "ij  "},
       {"WWWW", "WWWW"},
       3,
       2,
       0},
      {"one-row window: a short text stays", 3, 21, 6, 21, "abc", {"abc "}, {"WWWC"}, 4, 1, 0},
      {"one-row window: the last column scrolls the row away",
       3,
       21,
       6,
       21,
       "abcd",
       {"    "},
       {"WWWW"},
       1,
       1,
       0},
      {"one-row window: an over-long text leaves its last part",
       3,
       21,
       6,
       21,
       "abcdef",
       {"ef  "},
       {"WWWW"},
       3,
       1,
       0},
      {"carriage return goes to column 1",
       3,
       2,
       7,
       3,
       "abc\rX",
       {"Xbc  ", "     "},
       {"WWWCC", "CCCCC"},
       2,
       1,
       0},
      {"line feed goes down in the same column",
       3,
       2,
       7,
       3,
       "ab\nc",
       {"ab   ", "  c  "},
       {"WWCCC", "CCWCC"},
       4,
       2,
       0},
      {"line feed on the last row scrolls",
       3,
       2,
       7,
       3,
       "a\n\nb",
       {"     ", " b   "},
       {"CCCCC", "WWWWW"},
       3,
       2,
       0},
      {"backspace moves left without erasing",
       3,
       2,
       7,
       3,
       "ab\b",
       {"ab   ", "     "},
       {"WWCCC", "CCCCC"},
       2,
       1,
       0},
      {"backspace then text overwrites",
       3,
       2,
       7,
       3,
       "ab\bX",
       {"aX   ", "     "},
       {"WWCCC", "CCCCC"},
       3,
       1,
       0},
      {"backspace at column 1 stays",
       3,
       2,
       7,
       3,
       "\b\bX",
       {"X    ", "     "},
       {"WCCCC", "CCCCC"},
       2,
       1,
       0},
      {"backspace does not go back to the row above",
       3,
       2,
       5,
       3,
       "abc\bX",
       {"abc", "X  "},
       {"WWW", "WCC"},
       2,
       2,
       0},
      {"bell rings and writes nothing",
       3,
       2,
       7,
       3,
       "a\ab",
       {"ab   ", "     "},
       {"WWCCC", "CCCCC"},
       3,
       1,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    Recorder rec;
    prepare(s, c.left, c.top, c.right, c.bottom);
    // Attached after the preparation, so that the recorder sees only what put_text does.
    s.attach(&rec);
    s.put_text(c.text);
    EXPECT_EQ(window_chars(s), c.chars);
    EXPECT_EQ(window_attrs(s), c.attrs);
    EXPECT_EQ(s.where_x(), c.x);
    EXPECT_EQ(s.where_y(), c.y);
    EXPECT_EQ(rec.bells, c.bells);
    EXPECT_TRUE(outside_untouched(s));
    // The hardware cursor follows the console cursor.
    EXPECT_EQ(s.cursor_col(), c.left + c.x - 1);
    EXPECT_EQ(s.cursor_row(), c.top + c.y - 1);
  }
}

// Probes both sides of the edges. A window of columns 3 to 76 has 74 columns, so 74 is accepted
// and 75 ignored; with rows 10 to 15, row 6 is accepted and row 7 ignored. Zero and negative
// positions are ignored as well.
TEST(ScreenCursor, PositionOutsideTheWindowIsIgnored) {
  struct Case {
    int left, top, right, bottom;
    int col, row;  // requested
    int x, y;      // resulting cursor, window-relative
  } cases[] = {
      {3, 21, 76, 21, 16, 2, 5, 1},  {3, 21, 76, 21, 74, 1, 74, 1}, {3, 21, 76, 21, 75, 1, 5, 1},
      {3, 21, 76, 21, 0, 1, 5, 1},   {3, 21, 76, 21, 1, 0, 5, 1},   {3, 10, 76, 15, 16, 3, 16, 3},
      {3, 10, 76, 15, 16, 6, 16, 6}, {3, 10, 76, 15, 16, 7, 5, 1},  {3, 10, 76, 15, -1, 2, 5, 1},
  };
  for (const auto& c : cases) {
    Screen s;
    s.set_window(c.left, c.top, c.right, c.bottom);
    // A known valid position other than the home position. A refused request must leave the cursor
    // here, so (5, 1) is the expected result of those cases.
    s.goto_xy(5, 1);
    s.goto_xy(c.col, c.row);
    EXPECT_EQ(s.where_x(), c.x) << c.col << "," << c.row;
    EXPECT_EQ(s.where_y(), c.y) << c.col << "," << c.row;
  }
}

// Bit 7 comes from the colour alone: 0xF0 with 0x0E loses it and gives 0x7E, while 0x07 with 0x80
// gains it. Bits 4 to 6 of the colour are dropped, so 0x7F on 0x20 gives 0x2F.
TEST(ScreenAttr, SetForegroundKeepsBackgroundAndTakesBit7) {
  struct Case {
    std::uint8_t attr;
    int colour;
    std::uint8_t expected;
  } cases[] = {
      {0x20, 15, 0x2F},   {0x2F, 0, 0x20},    {0x1E, 0x8C, 0x9C}, {0x9E, 0x04, 0x14},
      {0x20, 0x7F, 0x2F}, {0xF0, 0x0E, 0x7E}, {0x07, 0x80, 0x80},
  };
  for (const auto& c : cases) {
    Screen s;
    s.set_attr(c.attr);
    s.set_foreground(c.colour);
    // The attribute is cast to int so that a failure prints a number; a std::uint8_t would be
    // streamed as a character.
    EXPECT_EQ(s.attr(), c.expected) << std::hex << int(c.attr) << " " << c.colour;
  }
}

TEST(ScreenWindow, ClearAndClearToEndOfRow) {
  Screen s;
  prepare(s, 10, 5, 19, 7);
  // The window is ten columns wide, so the digits fill row 1 and "abc" wraps to row 2, where it
  // shows that clear_eol touches only its own row.
  s.put_text("0123456789abc");
  s.goto_xy(4, 1);
  s.set_attr(kCleared);
  s.clear_eol();
  EXPECT_EQ(window_chars(s)[0], "012       ");
  EXPECT_EQ(window_attrs(s)[0], "WWWCCCCCCC");
  EXPECT_EQ(window_chars(s)[1], "abc       ");
  // Clearing to the end of the row must not move the cursor, unlike clear_window below, which
  // takes it home.
  EXPECT_EQ(s.where_x(), 4);
  EXPECT_EQ(s.where_y(), 1);
  s.set_attr(0x4F);
  s.clear_window();
  EXPECT_EQ(s.where_x(), 1);
  EXPECT_EQ(s.where_y(), 1);
  for (int r = 5; r <= 7; ++r) {
    for (int c = 10; c <= 19; ++c) {
      EXPECT_EQ(s.cell(c, r).ch, ' ');
      EXPECT_EQ(s.cell(c, r).attr, 0x4F);
    }
  }
  EXPECT_TRUE(outside_untouched(s));
}

// The right and bottom edges go past the screen and are cut to 80 and 25, while the left and top
// edges are kept. The cursor lands on the window's first cell, in screen coordinates.
TEST(ScreenWindow, SetWindowClipsAndHomesTheCursor) {
  Screen s;
  s.set_window(70, 20, 90, 30);
  EXPECT_EQ(s.win_left(), 70);
  EXPECT_EQ(s.win_top(), 20);
  EXPECT_EQ(s.win_right(), kScreenCols);
  EXPECT_EQ(s.win_bottom(), kScreenRows);
  EXPECT_EQ(s.cursor_col(), 70);
  EXPECT_EQ(s.cursor_row(), 20);
}

TEST(ScreenCells, DirectAccessAndScroll) {
  Screen s;
  // The window is the whole screen, so every cell starts blank in kCleared and none holds the 'x'
  // filling.
  prepare(s, 1, 1, kScreenCols, kScreenRows);
  // The bottom right corner. Direct access neither moves the cursor nor scrolls, whereas put_text
  // would scroll after filling this cell.
  s.write_cell(80, 25, 0xDB, 0x4E);
  s.write_cell(81, 25, 'q', 0x4E);  // outside the screen: ignored
  s.write_cell(0, 1, 'q', 0x4E);
  EXPECT_EQ(s.cell(80, 25).ch, 0xDB);
  EXPECT_EQ(s.cell(80, 25).attr, 0x4E);
  // Changes the attribute alone; the character written above has to remain.
  s.set_cell_attr(80, 25, 8);
  EXPECT_EQ(s.cell(80, 25).ch, 0xDB);
  EXPECT_EQ(s.cell(80, 25).attr, 8);
  // Column 5 now holds '1' to '4' in rows 1 to 4. Scrolling rows 2 to 4 drops the '2', moves '3'
  // and '4' up one row and leaves row 4 blank, with row 1 outside the rectangle.
  for (int r = 1; r <= 4; ++r) s.write_cell(5, r, std::uint8_t('0' + r), 0x11);
  s.scroll_up(5, 2, 6, 4, 0x22);
  EXPECT_EQ(s.cell(5, 1).ch, '1');  // above the rectangle
  EXPECT_EQ(s.cell(5, 2).ch, '3');
  EXPECT_EQ(s.cell(5, 3).ch, '4');
  EXPECT_EQ(s.cell(5, 4).ch, ' ');
  EXPECT_EQ(s.cell(5, 4).attr, 0x22);
  EXPECT_EQ(s.cell(6, 4).attr, 0x22);
  EXPECT_EQ(s.cell(7, 4).attr, kCleared);  // right of the rectangle
}

// Each operation runs on a new screen with the recorder already attached. The arguments matter:
// goto_xy, write_cell and set_cell_attr report nothing for a position they refuse, so valid ones
// are used.
TEST(ScreenPresenter, EveryChangeIsReported) {
  const std::vector<std::pair<const char*, std::function<void(Screen&)>>> ops = {
      {"put_text", [](Screen& s) { s.put_text("ab"); }},
      {"write_cell", [](Screen& s) { s.write_cell(1, 1, 'a', 7); }},
      {"set_cell_attr", [](Screen& s) { s.set_cell_attr(1, 1, 8); }},
      {"clear_window", [](Screen& s) { s.clear_window(); }},
      {"clear_eol", [](Screen& s) { s.clear_eol(); }},
      {"goto_xy", [](Screen& s) { s.goto_xy(3, 3); }},
      {"set_window", [](Screen& s) { s.set_window(2, 2, 9, 9); }},
      {"scroll_up", [](Screen& s) { s.scroll_up(1, 1, 5, 5, 7); }},
      {"set_cursor", [](Screen& s) { s.set_cursor(4, 4); }},
      {"show_cursor", [](Screen& s) { s.show_cursor(false); }},
      {"reset", [](Screen& s) { s.reset(); }},
  };
  for (const auto& [name, op] : ops) {
    Screen s;
    Recorder rec;
    s.attach(&rec);
    op(s);
    // At least one report is required, not an exact number, because an operation may report more
    // than once, as put_text does when it scrolls.
    EXPECT_GE(rec.changes, 1) << name;
  }
  Screen s;
  Recorder rec;
  s.attach(&rec);
  s.present();
  // A request to present is passed on once and at once, without waiting for a change.
  EXPECT_EQ(rec.presents, 1);
}

}  // namespace
}  // namespace qx
