// The window writer: console controls, wrapping, scrolling and the cursor.
#include "console/conwin.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

// A 20 x 3 window at screen columns 11-30, rows 5-7, on a screen whose
// every cell holds '#' in attribute 0x11, so blanks and damage outside the
// window show.
constexpr int kLeft = 11, kTop = 5, kRight = 30, kBottom = 7;
// Both edge columns belong to the window: 30 - 11 + 1 = 20.
constexpr int kWidth = kRight - kLeft + 1;
constexpr std::uint8_t kAttr = 0x3F;

// The window state and the screen are set up as a pair for each test. Bytes go in through put, and
// the checks then read the screen's cells as well as both cursors, so a writer that moved one
// cursor without the other would be caught.
struct WinTest : ::testing::Test {
  Screen s;
  ConsoleWindow w = make_console_window(kLeft, kTop, kRight, kBottom, kAttr);

  void SetUp() override {
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) s.write_cell(c, r, '#', 0x11);
    }
    // The screen cursor starts where w's cursor does, so expect_cursor also holds for bytes that
    // move nothing, such as a backspace at the left edge.
    s.set_cursor(kLeft, kTop);
  }
  void put(std::string_view bytes) {
    for (char c : bytes) win_putc(w, s, static_cast<std::uint8_t>(c));
  }
  // The characters of window row r (0-based), all kWidth of them.
  std::string row(int r) const {
    std::string out;
    for (int c = kLeft; c <= kRight; ++c) out += static_cast<char>(s.cell(c, kTop + r).ch);
    return out;
  }
  static std::string padded(std::string text) {
    // Filling up with '#' and not with blanks states that the rest of the row was never written. A
    // cell the writer blanked has to appear as a blank in the expected text.
    text.resize(kWidth, '#');
    return text;
  }
  // Window-relative 0-based cursor, checked against the screen cursor too.
  void expect_cursor(int r, int c) {
    // kTop and kLeft are 1-based while w counts from 0: for r = 0 the window cursor is on row 4
    // and the screen cursor on row 5.
    EXPECT_EQ(w.cursor.row, kTop - 1 + r);
    EXPECT_EQ(w.cursor.col, kLeft - 1 + c);
    EXPECT_EQ(s.cursor_row(), kTop + r);
    EXPECT_EQ(s.cursor_col(), kLeft + c);
  }
  void expect_outside_untouched() {
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        if (r >= kTop && r <= kBottom && c >= kLeft && c <= kRight) continue;
        // An assertion that fails here leaves the helper at the first damaged cell, which keeps
        // one stray scroll from reporting hundreds of them.
        ASSERT_EQ(s.cell(c, r).ch, '#') << c << "," << r;
        ASSERT_EQ(s.cell(c, r).attr, 0x11) << c << "," << r;
      }
    }
  }
};

TEST(MakeConwin, ZeroBasedCornersAndCursorAtTopLeft) {
  ConsoleWindow w = make_console_window(3, 10, 76, 15, 0x3F);
  EXPECT_EQ(w.topleft.row, 9);
  EXPECT_EQ(w.topleft.col, 2);
  EXPECT_EQ(w.botright.row, 14);
  EXPECT_EQ(w.botright.col, 75);
  EXPECT_EQ(w.cursor.row, 9);
  EXPECT_EQ(w.cursor.col, 2);
  EXPECT_EQ(w.attr, 0x3F);
}

TEST_F(WinTest, PlainBytesWriteCellsInAttrAndMoveTheCursor) {
  put("ab");
  EXPECT_EQ(row(0), padded("ab"));
  EXPECT_EQ(s.cell(kLeft, kTop).attr, kAttr);
  EXPECT_EQ(s.cell(kLeft + 1, kTop).attr, kAttr);
  expect_cursor(0, 2);
}

TEST_F(WinTest, BellShowsNothingAndLeavesTheCursor) {
  put("a\a");
  EXPECT_EQ(row(0), padded("a"));
  expect_cursor(0, 1);
  put("b");
  EXPECT_EQ(row(0), padded("ab"));
}

TEST_F(WinTest, BackspaceBlanksTheCellToTheLeftAndStaysOnIt) {
  // The backspace both moves and erases: the 'c' is already a blank before another byte comes, and
  // the next byte then lands in that same cell.
  put("abc\b");
  EXPECT_EQ(row(0), padded("ab "));
  EXPECT_EQ(s.cell(kLeft + 2, kTop).attr, kAttr);
  expect_cursor(0, 2);
  put("X");
  EXPECT_EQ(row(0), padded("abX"));
}

TEST_F(WinTest, BackspaceAtTheLeftEdgeDoesNothing) {
  put("\b");
  EXPECT_EQ(row(0), padded(""));
  expect_cursor(0, 0);
  // Nor does it go back to the row above.
  put("ab\r\n\b");
  // CR LF had put the cursor at the left edge of row 1, so the backspace found nothing to its left
  // and the 'b' above survives.
  EXPECT_EQ(row(0), padded("ab"));
  EXPECT_EQ(row(1), padded(""));
  expect_cursor(1, 0);
  put("X");
  EXPECT_EQ(row(1), padded("X"));
}

struct TabCase {
  int start;   // window column of the tab
  int blanks;  // blanks it writes
};

class TabTest : public WinTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabTest, BlanksUpToTheNextStopOfTheWindow) {
  TabCase tc = GetParam();
  // The Z marks the column where the tab ended; without it, blanks and cursor alone would have to
  // show the stop.
  put(std::string(static_cast<std::size_t>(tc.start), 'a') + "\tZ");
  std::string want = std::string(static_cast<std::size_t>(tc.start), 'a') +
                     std::string(static_cast<std::size_t>(tc.blanks), ' ') + "Z";
  EXPECT_EQ(row(0), padded(want));
  for (int c = tc.start; c < tc.start + tc.blanks; ++c) {
    EXPECT_EQ(s.cell(kLeft + c, kTop).attr, kAttr);
  }
  expect_cursor(0, tc.start + tc.blanks + 1);
}

INSTANTIATE_TEST_SUITE_P(Stops, TabTest,
                         ::testing::Values(TabCase{0, 8}, TabCase{7, 1}, TabCase{8, 8},
                                           TabCase{9, 7}, TabCase{15, 1}));

TEST_F(WinTest, TabBlanksWrapLikeOtherCells) {
  // From window column 18 the next stop (24) lies past the 20-column row:
  // two blanks end row 0, four more start row 1.
  put(std::string(18, 'a') + "\tZ");
  EXPECT_EQ(row(0), std::string(18, 'a') + "  ");
  EXPECT_EQ(row(1), padded("    Z"));
  // Four blanks and the Z fill columns 0 to 4 of the second row.
  expect_cursor(1, 5);
}

TEST_F(WinTest, FullWidthLineThenCrLfLeavesAnEmptyRow) {
  std::string line(kWidth, 'L');
  put(line);
  expect_cursor(1, 0);  // wrapped as soon as the last column was written
  // The carriage return finds the cursor already at the left of row 1, and the line feed takes it
  // on to row 2, so row 1 is passed over unwritten.
  put("\r\nnext");
  EXPECT_EQ(row(0), line);
  EXPECT_EQ(row(1), padded(""));
  EXPECT_EQ(row(2), padded("next"));
}

TEST_F(WinTest, LineFeedKeepsTheColumn) {
  put("abc\ndef");
  EXPECT_EQ(row(0), padded("abc"));
  EXPECT_EQ(row(1), padded("###def"));  // LF writes no cells
  expect_cursor(1, 6);
}

TEST_F(WinTest, LineFeedOnTheBottomRowScrollsOnlyTheWindow) {
  put("r0\r\nr1\r\nr2");
  expect_cursor(2, 2);
  // A bare line feed, without a carriage return, shows that the scroll keeps column 2; the X
  // written later lands there, behind two blanks.
  put("\n");
  EXPECT_EQ(row(0), padded("r1"));
  EXPECT_EQ(row(1), padded("r2"));
  EXPECT_EQ(row(2), std::string(kWidth, ' '));
  for (int c = kLeft; c <= kRight; ++c) EXPECT_EQ(s.cell(c, kBottom).attr, kAttr);
  expect_cursor(2, 2);
  expect_outside_untouched();
  put("X");
  EXPECT_EQ(row(2), "  X" + std::string(kWidth - 3, ' '));
}

TEST_F(WinTest, WritingTheBottomRightCellScrollsAtOnce) {
  // These 60 bytes fill the 3 rows exactly, and only the last one scrolls. The row of '0' is lost,
  // and the cursor waits on a blank bottom row before any further byte arrives.
  put(std::string(kWidth, '0') + std::string(kWidth, '1') + std::string(kWidth, '2'));
  EXPECT_EQ(row(0), std::string(kWidth, '1'));
  EXPECT_EQ(row(1), std::string(kWidth, '2'));
  EXPECT_EQ(row(2), std::string(kWidth, ' '));
  expect_cursor(2, 0);
  expect_outside_untouched();
}

TEST_F(WinTest, LoneCarriageReturnOverwritesTheSameRow) {
  put("hello\rJ");
  EXPECT_EQ(row(0), padded("Jello"));
  expect_cursor(0, 1);
  EXPECT_EQ(row(1), padded(""));
}

TEST_F(WinTest, OtherBytesShowAsTheirGlyphs) {
  // The length 7 is given because the text holds a zero byte, at which a plain C string would end.
  // The escape sequence in front must appear as four ordinary cells and not clear anything.
  put(std::string("\x1b[2J\x00\x01\xff", 7));
  EXPECT_EQ(row(0), padded(std::string("\x1b[2J\x00\x01\xff", 7)));
  expect_cursor(0, 7);
  expect_outside_untouched();
}

TEST_F(WinTest, LongOutputStaysInsideTheWindow) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\t\b\r\n";
  put(text);
  expect_outside_untouched();
  // The final CR LF scrolls once more, which leaves the last two lines on the upper rows and the
  // bottom row blank.
  EXPECT_EQ(row(0), "line 198" + std::string(kWidth - 8, ' '));
  EXPECT_EQ(row(1), "line 199" + std::string(kWidth - 8, ' '));
  EXPECT_EQ(row(2), std::string(kWidth, ' '));
  expect_cursor(2, 0);
}

}  // namespace
}  // namespace qx
