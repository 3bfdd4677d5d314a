// The cell model of the text screen and its console operations.
#include "screen/screen.h"

#include <algorithm>

namespace qx {

Screen::Screen() {
  reset();
}

// The video mode and the attached presenter are kept. The presenter is told of the change like any
// other.
void Screen::reset() {
  for (auto& row : cells_) {
    for (auto& c : row) c = Cell{};
  }
  left_ = top_ = 1;
  right_ = kScreenCols;
  bottom_ = kScreenRows;
  cur_col_ = cur_row_ = 1;
  attr_ = kPlainAttr;
  cursor_visible_ = true;
  changed();
}

void Screen::set_window(int left, int top, int right, int bottom) {
  left_ = std::clamp(left, 1, kScreenCols);
  top_ = std::clamp(top, 1, kScreenRows);
  // Clamped against the left edge already stored, so the window is at least one cell wide even if
  // right is less than left. The bottom edge works the same way.
  right_ = std::clamp(right, left_, kScreenCols);
  bottom_ = std::clamp(bottom, top_, kScreenRows);
  cur_col_ = left_;
  cur_row_ = top_;
  changed();
}

void Screen::set_foreground(int colour) {
  // 0x70 keeps the background and 0x8F takes bit 7 and the foreground: 0x1E with colour 0x8C gives
  // 0x9C.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x8F));
}

void Screen::clear_window() {
  for (int r = top_; r <= bottom_; ++r) {
    for (int c = left_; c <= right_; ++c) cells_[r - 1][c - 1] = Cell{' ', attr_};
  }
  cur_col_ = left_;
  cur_row_ = top_;
  changed();
}

// The cursor stays where it is. If set_cursor has put it right of the window, nothing is blanked.
void Screen::clear_eol() {
  for (int c = cur_col_; c <= right_; ++c) cells_[cur_row_ - 1][c - 1] = Cell{' ', attr_};
  changed();
}

void Screen::goto_xy(int col, int row) {
  int c = left_ + col - 1;
  int r = top_ + row - 1;
  // A refused move keeps the old cursor and is not reported to the presenter.
  if (col < 1 || row < 1 || c > right_ || r > bottom_) return;
  cur_col_ = c;
  cur_row_ = r;
  changed();
}

// Leaves the column alone, so a line feed goes straight down; a wrap resets the column itself
// before calling this.
void Screen::newline_scroll() {
  if (cur_row_ < bottom_) {
    ++cur_row_;
  } else {
    scroll_up(left_, top_, right_, bottom_, attr_);
  }
}

// One character of console output; the caller tells the presenter.
void Screen::put_one(std::uint8_t c) {
  switch (c) {
    case '\r':
      cur_col_ = left_;
      break;
    case '\n':
      newline_scroll();
      break;
    case '\b':
      if (cur_col_ > left_) --cur_col_;
      break;
    case '\a':
      if (presenter_) presenter_->bell();
      break;
    default:
      cells_[cur_row_ - 1][cur_col_ - 1] = Cell{c, attr_};
      // The wrap comes as soon as the last column is filled, not with the next character, so a
      // full bottom row scrolls at once.
      if (cur_col_ < right_) {
        ++cur_col_;
      } else {
        cur_col_ = left_;
        newline_scroll();
      }
      break;
  }
}

void Screen::put_text(std::string_view text) {
  for (char ch : text) put_one(static_cast<std::uint8_t>(ch));
  // One report for the whole text; a scroll on the way adds its own.
  changed();
}

void Screen::write_cell(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return;
  cells_[row - 1][col - 1] = Cell{ch, attr};
  changed();
}

void Screen::set_cell_attr(int col, int row, std::uint8_t attr) {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return;
  cells_[row - 1][col - 1].attr = attr;
  changed();
}

Cell Screen::cell(int col, int row) const {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return Cell{};
  return cells_[row - 1][col - 1];
}

void Screen::scroll_up(int left, int top, int right, int bottom, std::uint8_t attr) {
  left = std::clamp(left, 1, kScreenCols);
  right = std::clamp(right, left, kScreenCols);
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  // Going down from the top, each row is read before it is overwritten. With a single row nothing
  // is copied and it is only blanked.
  for (int r = top; r < bottom; ++r) {
    std::copy(&cells_[r][left - 1], &cells_[r][right], &cells_[r - 1][left - 1]);
  }
  for (int c = left; c <= right; ++c) cells_[bottom - 1][c - 1] = Cell{' ', attr};
  changed();
}

// Moves the same cursor that put_text writes at, but limits it to the screen, not to the window.
void Screen::set_cursor(int col, int row) {
  cur_col_ = std::clamp(col, 1, kScreenCols);
  cur_row_ = std::clamp(row, 1, kScreenRows);
  changed();
}

void Screen::show_cursor(bool visible) {
  cursor_visible_ = visible;
  changed();
}

void Screen::present() {
  if (presenter_) presenter_->present_now();
}

}  // namespace qx
