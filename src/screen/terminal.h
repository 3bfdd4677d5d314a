// Showing the screen model on a real terminal. The 80 x 25 cells are drawn
// at the terminal's top-left with ECMA-48 sequences, on the normal screen
// (no alternate screen, so the panels and a fatal error's message stay
// visible after the program ends), code page 437 as UTF-8. Only changed
// cells are sent, at most about 30 times a second, and never past the
// terminal's last column or row, so a small terminal is clipped, not
// garbled.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen.h"

namespace qx {

// Computes the bytes that bring a terminal from what it was last sent to
// what a Screen holds. Pure: no I/O, so tests can feed its output to an
// emulator. Between frames the terminal is left in SGR 0 with auto-wrap on.
class TerminalRenderer {
 public:
  // colour: DOS colours as SGR colours; otherwise no colour sequence at all.
  explicit TerminalRenderer(bool colour) : colour_(colour) {}

  // The update for a terminal of cols x rows cells (0 or less: 80 x 25); the
  // screen is clipped to it. The first frame, and the first after a size
  // change or invalidate(), clears the terminal and repaints every cell.
  std::string frame(const Screen& s, int cols, int rows);
  bool colour() const { return colour_; }

 private:
  void put_sgr(std::string& out, std::uint8_t attr);

  bool colour_;
  bool valid_ = false;       // front_ is what the terminal shows
  int cols_ = 0, rows_ = 0;  // the terminal's size at the last frame
  Cell front_[kScreenRows][kScreenCols];
  int sgr_ = -1;                         // attribute the terminal draws in; -1 after SGR 0
  int cursor_col_ = 0, cursor_row_ = 0;  // where the last frame left the cursor
  int cursor_visible_ = -1;              // -1 unknown
};

// The SGR parameters for a DOS attribute: fg 0-7 as 30+m, fg 8-15 as 90+m,
// bg as 40+m, bit 7 as blink, with m = [0,4,2,6,1,5,3,7][colour & 7].
int ansi_colour(int dos_colour);  // m for a DOS colour's low three bits

// True when the terminal is to get no colour: NO_COLOR set non-empty, or
// TERM unset or "dumb". Arguments are the variables' values or null.
bool wants_monochrome(const char* no_color, const char* term);

// Shows a screen on a terminal for as long as it lives, or until release().
// Constructed with the screen alone it attaches only when standard output
// is a terminal: otherwise it attaches nothing and writes nothing. On
// destruction it brings the terminal up to date and leaves it sane (SGR 0,
// the terminal's own cursor shape, cursor shown).
class Terminal : public Presenter {
 public:
  explicit Terminal(Screen& screen);
  // Always attaches, drawing on fd (tests, benchmarks). Sets the video mode
  // of the screen to 3 for colour, 7 for monochrome.
  Terminal(Screen& screen, int fd, bool colour);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool attached() const { return attached_; }

  void changed() override;      // renders when a frame interval has passed
  void present_now() override;  // renders at once
  void bell() override;
  // Renders the last frame, restores the terminal as the destructor does
  // and puts the cursor in the first column below the 25 rows (the last
  // row of a terminal of 25 rows or fewer), on a blanked row, as after a
  // signal; then detaches, so nothing more is drawn.
  void release() override;

  // Frames written so far (for tests of the rate limit).
  int frames() const { return frames_; }

 private:
  void attach(int fd, bool colour);
  void render();
  void send(std::string_view bytes);

  Screen& screen_;
  int fd_ = -1;
  bool attached_ = false;
  bool handlers_ = false;
  bool released_ = false;  // release() ran: the terminal is given back
  TerminalRenderer renderer_{true};
  std::int64_t last_frame_ns_ = INT64_MIN / 2;
  int frames_ = 0;
  struct sigaction old_[5] = {};  // SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGABRT
};

}  // namespace qx
