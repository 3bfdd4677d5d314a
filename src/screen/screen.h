// The 80 x 25 text screen: cells of a code page 437 character and an
// attribute, a current window, a current attribute and a cursor, with the
// console operations the program draws with. Positions are 1-based; window
// operations are relative to the current window. The model knows nothing of
// terminals: a Presenter attached to it shows it (see terminal.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/colour.h"

namespace qx {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kPlainAttr;
};

// Something that shows the screen: told of every change, asked to bring the
// display up to date at the moments that matter.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void changed() = 0;      // a cell, the cursor or its shape changed
  virtual void present_now() = 0;  // show the current state at once
  virtual void bell() = 0;
  // The run is over: show the current state, give the display back in a
  // state fit for what follows the program (a terminal: its own colours
  // and cursor, the cursor below the screen's rows) and show nothing more.
  virtual void release() {}
};

class Screen {
 public:
  Screen();

  // Video mode as the BIOS numbers it: 3 colour, 7 monochrome.
  int video_mode() const { return video_mode_; }
  void set_video_mode(int mode) { video_mode_ = mode; }

  // Makes a rectangle (screen coordinates, inclusive) the window; cursor to
  // its top-left cell. Coordinates are clipped to the screen.
  void set_window(int left, int top, int right, int bottom);
  int win_left() const { return left_; }
  int win_top() const { return top_; }
  int win_right() const { return right_; }
  int win_bottom() const { return bottom_; }

  void set_attr(std::uint8_t attr) { attr_ = attr; }
  // Replaces the foreground bits 0-3 and bit 7 with those of colour.
  void set_foreground(int colour);
  std::uint8_t attr() const { return attr_; }

  void clear_window();  // blanks in the current attribute; cursor to (1, 1)
  void clear_eol();     // from the cursor to the window's right edge
  // Cursor to (col, row) of the window; outside the window nothing happens.
  void goto_xy(int col, int row);
  int where_x() const { return cur_col_ - left_ + 1; }  // window-relative
  int where_y() const { return cur_row_ - top_ + 1; }

  // Console text output: wraps after the last column, scrolls the window,
  // CR to column 1, LF down one row, BS left unless at column 1, BEL rings.
  void put_text(std::string_view text);

  // Direct cell access in screen coordinates; outside the screen is ignored.
  void write_cell(int col, int row, std::uint8_t ch, std::uint8_t attr);
  void set_cell_attr(int col, int row, std::uint8_t attr);
  Cell cell(int col, int row) const;

  // Scrolls a screen rectangle up one row, the new bottom row blank in attr.
  void scroll_up(int left, int top, int right, int bottom, std::uint8_t attr);
  // The hardware cursor in screen coordinates, and whether it is shown.
  void set_cursor(int col, int row);
  int cursor_col() const { return cur_col_; }
  int cursor_row() const { return cur_row_; }
  void show_cursor(bool visible);
  bool cursor_visible() const { return cursor_visible_; }

  void attach(Presenter* p) { presenter_ = p; }
  Presenter* presenter() const { return presenter_; }
  // Brings the attached display up to date (before exit, before a message
  // on standard error). A display may hold back changes that follow each
  // other quickly; a phase about to wait a long time with nothing to show
  // (for a child process, say) calls this first.
  void present();

  // Back to the state at program start: blank cells, whole-screen window.
  void reset();

 private:
  void changed() {
    if (presenter_) presenter_->changed();
  }
  void newline_scroll();
  void put_one(std::uint8_t c);

  Cell cells_[kScreenRows][kScreenCols];
  int left_ = 1, top_ = 1, right_ = kScreenCols, bottom_ = kScreenRows;
  int cur_col_ = 1, cur_row_ = 1;  // screen coordinates
  std::uint8_t attr_ = kPlainAttr;
  bool cursor_visible_ = true;
  int video_mode_ = 3;
  Presenter* presenter_ = nullptr;
};

}  // namespace qx
