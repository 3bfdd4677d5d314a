// The fatal-error report and the cursor switch.
#include "quilldex/fatal_error.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "screen/colour.h"
#include "screen/screen.h"
#include "textfile/dos_path.h"

namespace qx {
namespace {

// Where the report stands in the current window: the message, then the
// reason on the row below.
constexpr int kReportCol = 16;
constexpr int kMessageRow = 2;
constexpr int kReasonRow = 3;

// Where the report's next character goes, window-relative; col may lie
// past the right edge once a text was cut there.
struct Pen {
  int col = 1;
  int row = 1;
};

// Moves the pen to (col, row) of the window; a position outside the window
// leaves it where it is, as a cursor request outside the window does.
void move_pen(const Screen& s, Pen& pen, int col, int row) {
  if (col <= s.win_right() - s.win_left() + 1 && row <= s.win_bottom() - s.win_top() + 1)
    pen = {col, row};
}

// Writes text at the pen in the current attribute, cut at the window's
// right edge: nothing wraps, scrolls or reaches the frame, and control
// bytes show as their glyphs.
void put_clipped(Screen& s, Pen& pen, std::string_view text) {
  for (char c : text) {
    int col = s.win_left() + pen.col - 1;
    if (col <= s.win_right())
      s.write_cell(col, s.win_top() + pen.row - 1, static_cast<std::uint8_t>(c), s.attr());
    ++pen.col;
  }
}

}  // namespace

std::string failure_reason(const FatalError& e) {
  if (!e.reason.empty()) return e.reason;
  return e.err == 0 ? std::string() : std::strerror(e.err);
}

void show_cursor(Screen& s, int flag) {
  s.show_cursor(flag != 0);
}

void fatal_error(Screen& s, const FatalError& e) {
  FatalError shown = e;
  if (shown.reason.empty()) shown.reason = drive_failure_reason(e.argument, e.err);
  const std::string reason = failure_reason(shown);
  s.clear_window();
  Pen pen;
  move_pen(s, pen, kReportCol, kMessageRow);
  put_clipped(s, pen, e.message + " " + e.argument + " ");
  move_pen(s, pen, kReportCol, kReasonRow);
  if (!reason.empty()) put_clipped(s, pen, ": " + reason);
  s.goto_xy(std::min(pen.col, s.win_right() - s.win_left() + 1), pen.row);
  s.set_attr(kPlainAttr);
  show_cursor(s, 1);
  s.present();
  // A terminal is given back before the line is written, so that the line
  // stands whole below the panels, where the shell goes on.
  if (Presenter* p = s.presenter()) p->release();
  std::string line = e.message + " " + e.argument;
  if (!reason.empty()) line += " : " + reason;
  line += '\n';
  for (const std::string& d : e.details) line += "  " + d + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace qx
