// The terminal renderer, checked by replaying its output on a small
// terminal emulator that also flags anything a real terminal would wrap,
// scroll or misplace; and the presenter's pacing and clean-up.
#include "screen/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "textfile/cp437.h"

namespace qx {
namespace {

// An ECMA-48 terminal of the size given, knowing only what the renderer may
// send. Anything else is recorded as an error.
struct Emulator {
  // Colours are kept in the terminal's own numbering, 0-7 normal and 8-15 bright, so they compare
  // with term_fg and term_bg and not with raw DOS attributes.
  struct ECell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;  // -1: the terminal's default
    bool blink = false;
  };

  Emulator(int c, int r) : cols(c), rows(r), grid(r, std::vector<ECell>(c)) {}

  int cols, rows;
  std::vector<std::vector<ECell>> grid;
  // The cursor counts from 1 as in the sequences, while the grid is indexed from 0.
  int cx = 1, cy = 1;
  // pending_wrap stands for the delayed wrap of real terminals: a character in the last column
  // leaves the cursor there, and only the next one would wrap.
  bool autowrap = true, pending_wrap = false, cursor_visible = true;
  int cursor_shape = -1;
  int fg = -1, bg = -1;
  bool blink = false;
  int bells = 0;
  bool colour_sgr_seen = false;  // an SGR other than 0
  std::vector<std::string> errors;

  // All state carries over from call to call, so successive frames build on each other. Each call
  // must hold whole sequences, as one cut at the end is recorded as truncated.
  void feed(std::string_view in) {
    std::size_t i = 0;
    while (i < in.size()) {
      unsigned char b = static_cast<unsigned char>(in[i]);
      if (b == 0x1B) {
        i = escape(in, i + 1);
      } else if (b == 0x07) {
        ++bells;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        errors.push_back("control byte " + std::to_string(b));
        ++i;
      } else {
        // The lead byte gives the UTF-8 length, and each further byte adds six bits: E2 95 94 has
        // length 3 and goes 0x2, 0x95, 0x2554, the corner ╔.
        int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len && i + k < in.size(); ++k) {
          cp = cp << 6 | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        }
        print(cp);
        i += len;
      }
    }
  }

  void print(char32_t cp) {
    // The wrap is only reported, not carried out: the character overwrites the last cell, so the
    // cursor never leaves the grid.
    if (pending_wrap) errors.push_back("a character would wrap to the next row");
    grid[cy - 1][cx - 1] = ECell{cp, fg, bg, blink};
    // With auto-wrap off the cursor stays in the last column and nothing is pending. That is why
    // the renderer must switch it off before it writes cells.
    if (cx < cols) {
      ++cx;
    } else if (autowrap) {
      pending_wrap = true;
    }
  }

  // Takes the index just after ESC and returns the index of the first byte not consumed, where
  // feed goes on. A truncated sequence returns the end of the input.
  std::size_t escape(std::string_view in, std::size_t i) {
    if (i >= in.size() || in[i] != '[') {
      errors.push_back("unknown escape");
      return i;
    }
    ++i;
    bool priv = i < in.size() && in[i] == '?';
    if (priv) ++i;
    std::vector<int> params;
    std::string num;
    std::string inter;
    // A semicolon closes a number and the last one is closed after the loop: "93;44" gives 93
    // inside it and 44 below. An empty number counts as 0.
    while (i < in.size() && (std::isdigit(static_cast<unsigned char>(in[i])) || in[i] == ';')) {
      if (in[i] == ';') {
        params.push_back(num.empty() ? 0 : std::stoi(num));
        num.clear();
      } else {
        num += in[i];
      }
      ++i;
    }
    if (!num.empty() || !params.empty()) params.push_back(num.empty() ? 0 : std::stoi(num));
    while (i < in.size() && in[i] == ' ') inter += in[i++];
    if (i >= in.size()) {
      errors.push_back("truncated sequence");
      return i;
    }
    char final = in[i++];
    // The default stands in only for a parameter that is absent, so a bare H means 1;1, but an
    // explicit 0 stays 0 and is reported as outside.
    auto p = [&](std::size_t k, int dflt) { return k < params.size() ? params[k] : dflt; };
    if (!priv && inter.empty() && final == 'H') {
      int r = p(0, 1), c = p(1, 1);
      // The error is recorded, then the position is clamped so that later prints still index the
      // grid validly.
      if (r < 1 || r > rows || c < 1 || c > cols) errors.push_back("cursor moved outside");
      cy = std::clamp(r, 1, rows);
      cx = std::clamp(c, 1, cols);
      pending_wrap = false;
    } else if (!priv && inter.empty() && final == 'J' && p(0, 0) == 2) {
      // Erased cells take the background in force, so the renderer's reset before the clear
      // matters. The cursor does not move.
      for (auto& row : grid) {
        for (auto& cell : row) cell = ECell{U' ', -1, bg, false};
      }
    } else if (!priv && inter.empty() && final == 'm') {
      if (params.empty()) params.push_back(0);
      for (int v : params) {
        // A reset does not count as colour, since the monochrome renderer sends it too when it
        // clears the screen.
        if (v == 0) {
          fg = bg = -1;
          blink = false;
          continue;
        }
        colour_sgr_seen = true;
        if (v >= 30 && v <= 37) {
          fg = v - 30;
        } else if (v >= 90 && v <= 97) {
          fg = v - 90 + 8;
        } else if (v >= 40 && v <= 47) {
          bg = v - 40;
        } else if (v == 5 || v == 25) {
          blink = v == 5;
        } else {
          errors.push_back("SGR " + std::to_string(v));
        }
      }
    } else if (priv && (final == 'h' || final == 'l') && params.size() == 1 &&
               (params[0] == 7 || params[0] == 25)) {
      (params[0] == 7 ? autowrap : cursor_visible) = final == 'h';
      if (params[0] == 7) pending_wrap = false;
    } else if (!priv && inter == " " && final == 'q') {
      cursor_shape = p(0, 0);
    } else {
      errors.push_back(std::string("sequence ending ") + final);
    }
    return i;
  }
};

// The colours a terminal shows for a DOS attribute.
int term_fg(std::uint8_t a) {
  // For 0x1E the foreground is 14: its low three bits, 6, map to 3, and bit 3 adds 8, giving 11.
  // The emulator reaches the same 11 from SGR 93.
  return ansi_colour(a & 15) + (a & 8 ? 8 : 0);
}
int term_bg(std::uint8_t a) {
  // Bit 7 is masked off because it means blink, not a bright background: 0x9C gives 1, which maps
  // to 4.
  return ansi_colour((a >> 4) & 7);
}

// Every visible cell, the cursor and its visibility as the model says.
void expect_shows(const Emulator& e, const Screen& s, bool colour) {
  // A fatal assertion leaves only this helper, so a caller that loops has to check for failure
  // itself.
  ASSERT_TRUE(e.errors.empty()) << e.errors.front();
  // Reports at most five cells, so a wholly wrong screen does not flood the log.
  int bad = 0;
  for (int r = 1; r <= std::min(e.rows, kScreenRows); ++r) {
    for (int c = 1; c <= std::min(e.cols, kScreenCols); ++c) {
      Cell m = s.cell(c, r);
      const auto& t = e.grid[r - 1][c - 1];
      bool ok = t.ch == cp437_to_unicode(m.ch);
      if (colour) {
        ok = ok && t.fg == term_fg(m.attr) && t.bg == term_bg(m.attr) &&
             t.blink == bool(m.attr & 0x80);
      }
      if (!ok && ++bad <= 5) ADD_FAILURE() << "cell " << c << "," << r;
    }
  }
  // Beyond the 80 x 25 screen a larger terminal stays blank.
  for (int r = 1; r <= e.rows; ++r) {
    for (int c = 1; c <= e.cols; ++c) {
      if (r > kScreenRows || c > kScreenCols) {
        EXPECT_EQ(e.grid[r - 1][c - 1].ch, U' ');
      }
    }
  }
  // The renderer clamps the cursor to the visible part: a model cursor at 80,25 is expected at
  // 40,10 on a 40 x 10 terminal.
  EXPECT_EQ(e.cx, std::min(s.cursor_col(), e.cols));
  EXPECT_EQ(e.cy, std::min(s.cursor_row(), e.rows));
  EXPECT_EQ(e.cursor_visible, s.cursor_visible());
  // The shape is sent together with showing the cursor, so it is known only while the cursor is
  // visible.
  if (s.cursor_visible()) {
    EXPECT_EQ(e.cursor_shape, 3);  // underline
  }
}

// Changes of every kind the program makes, at random.
void scribble(Screen& s, std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int n = pick(1, 60);
  for (int k = 0; k < n; ++k) {
    switch (pick(0, 6)) {
      case 0:
        s.write_cell(pick(1, 80), pick(1, 25), std::uint8_t(pick(0, 255)),
                     std::uint8_t(pick(0, 255)));
        break;
      case 1: {
        std::string text(pick(1, 100), ' ');
        // Starting at 0x20 keeps control bytes out, among them BEL, which would ring the bell
        // instead of filling a cell.
        for (char& ch : text) ch = char(pick(0x20, 0xFF));
        s.set_attr(std::uint8_t(pick(0, 255)));
        s.put_text(text);
        break;
      }
      case 2:
        // The ranges do not overlap, left at most 40 and right at least 41, top at most 12 and
        // bottom at least 13, so the window is never inverted.
        s.set_window(pick(1, 40), pick(1, 12), pick(41, 80), pick(13, 25));
        break;
      case 3:
        s.scroll_up(pick(1, 40), pick(1, 12), pick(41, 80), pick(13, 25),
                    std::uint8_t(pick(0, 255)));
        break;
      case 4:
        s.set_cursor(pick(1, 80), pick(1, 25));
        break;
      case 5:
        s.show_cursor(pick(0, 1));
        break;
      case 6:
        s.set_attr(std::uint8_t(pick(0, 255)));
        s.clear_window();
        break;
    }
  }
}

TEST(TerminalRenderer, ReplayedFramesShowTheModelAtEverySize) {
  struct Size {
    int cols, rows;
  } sizes[] = {{80, 25}, {100, 30}, {40, 10}, {80, 24}, {79, 25}, {1, 1}};
  for (bool colour : {true, false}) {
    for (auto sz : sizes) {
      SCOPED_TRACE(std::to_string(sz.cols) + "x" + std::to_string(sz.rows) +
                   (colour ? " colour" : " mono"));
      Screen s;
      TerminalRenderer r(colour);
      Emulator e(sz.cols, sz.rows);
      // A fixed seed for each size and mode makes a failure repeat on every run.
      std::mt19937 rng(sz.cols * 100 + sz.rows + colour);
      // Renderer and emulator live through all forty frames, so only the first is a full repaint
      // and the rest test the differences, where an error in the stored front cells would show.
      for (int frame = 0; frame < 40; ++frame) {
        scribble(s, rng);
        e.feed(r.frame(s, sz.cols, sz.rows));
        expect_shows(e, s, colour);
        // Ends the whole test at the first bad frame, as later frames start from the same wrong
        // picture.
        if (::testing::Test::HasFailure()) return;
      }
      EXPECT_EQ(e.colour_sgr_seen, colour);
      EXPECT_TRUE(e.autowrap);  // left on between frames
    }
  }
}

TEST(TerminalRenderer, SendsOnlyWhatChanged) {
  Screen s;
  TerminalRenderer r(true);
  std::string first = r.frame(s, 80, 25);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(r.frame(s, 80, 25), "");
  s.write_cell(10, 5, 'X', 0x1E);
  // 0x1E is yellow on blue: 14 gives 90 + 3 and 1 gives 40 + 4. Both are sent because each frame
  // that writes ends in a reset, and the cursor returns to 1;1 because writing moved it.
  EXPECT_EQ(r.frame(s, 80, 25), "\x1b[?7l\x1b[5;10H\x1b[93;44mX\x1b[0m\x1b[?7h\x1b[1;1H");
  // Cells close together go in one run; the unchanged cell between is rewritten.
  s.write_cell(20, 7, 'a', 7);
  s.write_cell(22, 7, 'b', 7);
  // After the a the cursor is at column 21 and the next change at 22. The gap of 1 is within the
  // bridge of 4, so the blank is resent, and as its attribute is also 7 no further SGR is needed.
  EXPECT_EQ(r.frame(s, 80, 25), "\x1b[?7l\x1b[7;20H\x1b[37;40ma b\x1b[0m\x1b[?7h\x1b[1;1H");
  // The cursor alone moves with one sequence; a visibility change adds one.
  s.set_cursor(3, 4);
  EXPECT_EQ(r.frame(s, 80, 25), "\x1b[4;3H");
  s.show_cursor(false);
  EXPECT_EQ(r.frame(s, 80, 25), "\x1b[?25l");
  s.show_cursor(true);
  EXPECT_EQ(r.frame(s, 80, 25), "\x1b[3 q\x1b[?25h");
  // A new size repaints everything.
  EXPECT_NE(r.frame(s, 90, 25).find("\x1b[2J"), std::string::npos);
}

TEST(TerminalRenderer, DosColoursAsSgr) {
  struct Case {
    std::uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "37;40"}, {0x17, "37;44"}, {0x4E, "93;41"}, {0x08, "90;40"},   {0x3F, "97;46"},
      {0x25, "35;42"}, {0x5E, "93;45"}, {0x20, "30;42"}, {0x9C, "91;44;5"}, {0x71, "34;47"},
  };
  for (const auto& c : cases) {
    Screen s;
    TerminalRenderer r(true);
    // The first frame is discarded; it fills the renderer's record so that the next one holds a
    // single cell with its complete attribute.
    r.frame(s, 80, 25);
    s.write_cell(1, 1, 'x', c.attr);
    std::string f = r.frame(s, 80, 25);
    // Matching up to "mx" proves that no parameter follows. Blink appears only where bit 7 is set:
    // 0x9C gives 91, 44 and 5.
    EXPECT_NE(f.find(std::string("\x1b[") + c.sgr + "mx"), std::string::npos)
        << std::hex << int(c.attr) << ": " << f;
  }
}

TEST(TerminalRenderer, MonochromeSendsNoColour) {
  Screen s;
  TerminalRenderer r(false);
  std::string all = r.frame(s, 80, 25);
  s.write_cell(5, 5, 0xC9, 0x4E);
  s.write_cell(80, 25, 0xBC, 0x9F);
  all += r.frame(s, 80, 25);
  // Cuts out each sequence from its introducer to its final letter; of those ending in m only the
  // plain reset may occur.
  for (std::size_t at = all.find("\x1b["); at != std::string::npos;
       at = all.find("\x1b[", at + 1)) {
    std::size_t end = all.find_first_of("HJmlhq", at);
    std::string seq = all.substr(at, end - at + 1);
    if (seq.back() == 'm') {
      EXPECT_EQ(seq, "\x1b[0m");
    }
  }
  EXPECT_NE(all.find("╔"), std::string::npos);
  EXPECT_NE(all.find("╝"), std::string::npos);
}

TEST(TerminalRenderer, MonochromeWhenAskedOrTerminalIsDumb) {
  EXPECT_FALSE(wants_monochrome(nullptr, "xterm"));
  // An empty NO_COLOR counts as not set.
  EXPECT_FALSE(wants_monochrome("", "screen"));
  EXPECT_TRUE(wants_monochrome("1", "xterm"));
  EXPECT_TRUE(wants_monochrome(nullptr, nullptr));
  EXPECT_TRUE(wants_monochrome(nullptr, "dumb"));
  EXPECT_FALSE(wants_monochrome(nullptr, "dumber"));
}

// Relies on the non-blocking pipe: once it is empty the read fails and the loop ends, even though
// the write end is still open.
std::string drain(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Non-blocking also applies to the write end, where a full pipe would make Terminal::send give
    // up on the descriptor for good. The pipe is therefore enlarged to hold a whole test's output.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  }
  void TearDown() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2] = {-1, -1};
  // Belongs to the fixture and so outlives each Terminal, whose destructor still reads it for the
  // last frame.
  Screen screen;
};

TEST_F(TerminalTest, PacesFramesAndPresentsTheLastState) {
  Screen& s = screen;
  Emulator e(80, 25);
  long updates = 0;
  std::chrono::steady_clock::duration elapsed;
  int frames;
  {
    Terminal t(s, fds[1], true);
    ASSERT_TRUE(t.attached());
    EXPECT_EQ(s.video_mode(), 3);
    s.set_window(3, 10, 76, 15);
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
      s.goto_xy(16, 4);
      s.set_attr(0x3F);
      s.put_text("Files: ");
      s.set_attr(0x4E);
      s.put_text(std::to_string(++updates));
      s.clear_eol();
    }
    elapsed = std::chrono::steady_clock::now() - start;
    // Taken before present_now, which ignores the pacing and may add a frame.
    frames = t.frames();
    // The last update may have been held back by the pacing, so the model is only sure to be on
    // the terminal after this call.
    t.present_now();
    e.feed(drain(fds[0]));
    expect_shows(e, s, true);
    s.put_text("\a");
    EXPECT_EQ(drain(fds[0]), "\a");
  }
  // Uses the measured time, as the loop can overrun. At 200 ms the limit is 200 / 25 + 2 = 10
  // frames, against about 6 intervals of 33 ms.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  EXPECT_GT(updates, 1000);
  // About 30 a second; the coarse clock's ticks allow some slack. Unpaced,
  // every update would be a frame.
  EXPECT_LE(frames, ms / 25 + 2) << updates << " updates in " << ms << " ms";
  EXPECT_GE(frames, 2);
  // Destroyed: up to date, then attributes off, auto-wrap on, the
  // terminal's own cursor shape, cursor shown.
  std::string tail = drain(fds[0]);
  const std::string sane = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
  // Without this check a shorter tail would make the unsigned subtraction below wrap around and
  // substr throw.
  ASSERT_GE(tail.size(), sane.size());
  EXPECT_EQ(tail.substr(tail.size() - sane.size()), sane);
  EXPECT_EQ(s.presenter(), nullptr);
}

// Released after a failure: the last state shown, the terminal restored,
// the cursor in the first column below the screen's rows on a blank row;
// after that nothing more is sent, not even by the destructor.
TEST_F(TerminalTest, ReleaseRestoresAndLeavesTheCursorBelowTheScreen) {
  Emulator e(80, 25);
  {
    Terminal t(screen, fds[1], true);
    screen.set_window(3, 10, 76, 15);
    screen.goto_xy(16, 2);
    screen.put_text("Unable to open FMS file X.FMS ");
    t.release();
    std::string sent = drain(fds[0]);
    const std::string below = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[26;1H\x1b[2K";
    ASSERT_GE(sent.size(), below.size());
    EXPECT_EQ(sent.substr(sent.size() - below.size()), below);
    // The closing bytes are left out of the replay: row 26 lies outside this emulator, it does not
    // know the line erase, and the shape reset would replace the underline expected next.
    e.feed(sent.substr(0, sent.size() - below.size()));
    expect_shows(e, screen, true);
    EXPECT_EQ(screen.presenter(), nullptr);
    // From here each step must stay silent: the screen has no presenter any more, and the second
    // release returns at once.
    screen.put_text("more");
    screen.present();
    t.release();
  }
  // Read after the scope has closed, so the destructor's output would be caught as well.
  EXPECT_EQ(drain(fds[0]), "");
}

TEST_F(TerminalTest, MonochromeTerminalSetsVideoMode7) {
  Terminal t(screen, fds[1], false);
  EXPECT_EQ(screen.video_mode(), 7);
}

}  // namespace
}  // namespace qx
