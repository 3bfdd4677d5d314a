// The screen model on a terminal: diffing renderer and the presenter that
// paces it.
#include "screen/terminal.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "textfile/cp437.h"

namespace qx {
namespace {

constexpr std::int64_t kFrameNs = 33'000'000;  // about 30 frames a second
constexpr int kBridge = 4;  // unchanged cells rewritten rather than moving the cursor

// Sequences at the end: attributes off, auto-wrap on, the terminal's own
// cursor shape back (DECSCUSR 0) in place of the underline the screen
// shows, cursor shown.
constexpr char kSane[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";

constexpr int kSignals[5] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGABRT};

// After a signal the cursor also goes to the first column below the 25
// rows of the screen (the last row of a terminal of 25 rows, as the row
// asked for is clamped), so the shell's prompt does not land in the panels.
constexpr char kSaneAfterSignal[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[26;1H";

// After a failure the same, with that row blanked: the whole message line
// is written there next, and on a terminal of 25 rows the row held the
// backdrop.
constexpr char kSaneBelow[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[26;1H\x1b[2K";

void restore_and_reraise(int sig) {
  ssize_t ignored = ::write(STDOUT_FILENO, kSaneAfterSignal, sizeof kSaneAfterSignal - 1);
  (void)ignored;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void put_num(std::string& out, int n) {
  out += std::to_string(n);
}

void put_cup(std::string& out, int col, int row) {
  out += "\x1b[";
  put_num(out, row);
  out += ';';
  put_num(out, col);
  out += 'H';
}

std::int64_t coarse_now_ns() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int ansi_colour(int dos_colour) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[dos_colour & 7];
}

bool wants_monochrome(const char* no_color, const char* term) {
  if (no_color && *no_color) return true;
  return !term || std::strcmp(term, "dumb") == 0;
}

void TerminalRenderer::put_sgr(std::string& out, std::uint8_t attr) {
  if (sgr_ == attr) return;
  int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  bool blink = attr & 0x80;
  std::string params;
  auto add = [&](int p) {
    if (!params.empty()) params += ';';
    params += std::to_string(p);
  };
  bool reset = sgr_ < 0;
  if (reset || (sgr_ & 0x0F) != fg) add((fg & 8 ? 90 : 30) + ansi_colour(fg));
  if (reset || ((sgr_ >> 4) & 7) != bg) add(40 + ansi_colour(bg));
  if (reset ? blink : bool(sgr_ & 0x80) != blink) add(blink ? 5 : 25);
  out += "\x1b[";
  out += params;
  out += 'm';
  sgr_ = attr;
}

std::string TerminalRenderer::frame(const Screen& s, int cols, int rows) {
  // Any change of the terminal's size repaints: terminals reflow or lose
  // their content on a resize.
  bool full = !valid_ || cols != cols_ || rows != rows_;
  cols_ = cols;
  rows_ = rows;
  cols = cols > 0 ? std::min(cols, kScreenCols) : kScreenCols;
  rows = rows > 0 ? std::min(rows, kScreenRows) : kScreenRows;
  std::string out;
  if (full) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    sgr_ = -1;
    cursor_col_ = cursor_row_ = 0;
    cursor_visible_ = -1;
    valid_ = true;
  }

  // Where the terminal's cursor is while cells are written; 0 when unknown.
  // It starts unknown so that every frame places the cursor itself.
  int tc_col = 0, tc_row = 0;
  bool wrote = false;
  for (int r = 1; r <= rows; ++r) {
    Cell* front = front_[r - 1];
    for (int c = 1; c <= cols; ++c) {
      Cell now = s.cell(c, r);
      if (!full && front[c - 1].ch == now.ch && front[c - 1].attr == now.attr) continue;
      if (!wrote) {
        out += "\x1b[?7l";  // writing into the last column must not wrap
        wrote = true;
      }
      if (tc_row == r && tc_col < c && c - tc_col <= kBridge) {
        // A short gap of unchanged cells: rewrite them, cheaper than a move.
        for (int g = tc_col; g < c; ++g) {
          if (colour_) put_sgr(out, front[g - 1].attr);
          out += cp437_to_utf8(front[g - 1].ch);
        }
      } else if (tc_row != r || tc_col != c) {
        put_cup(out, c, r);
      }
      if (colour_) put_sgr(out, now.attr);
      out += cp437_to_utf8(now.ch);
      front[c - 1] = now;
      tc_row = r;
      tc_col = c < cols ? c + 1 : 0;  // at the last column the cursor stays put
      if (tc_col == 0) tc_row = 0;
    }
  }
  if (wrote) {
    if (sgr_ >= 0) out += "\x1b[0m";
    sgr_ = -1;
    out += "\x1b[?7h";
  }

  int cc = std::clamp(s.cursor_col(), 1, cols);
  int cr = std::clamp(s.cursor_row(), 1, rows);
  if (wrote || cc != cursor_col_ || cr != cursor_row_) {
    put_cup(out, cc, cr);
    cursor_col_ = cc;
    cursor_row_ = cr;
  }
  int visible = s.cursor_visible() ? 1 : 0;
  if (visible != cursor_visible_) {
    // Shown, the cursor is the blinking underline of the PC text screen.
    out += visible ? "\x1b[3 q\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }
  return out;
}

Terminal::Terminal(Screen& screen) : screen_(screen) {
  if (!::isatty(STDOUT_FILENO)) return;
  attach(STDOUT_FILENO, !wants_monochrome(std::getenv("NO_COLOR"), std::getenv("TERM")));
  // An interrupted run must not leave the cursor hidden. Signals that are
  // ignored (nohup) or handled elsewhere are left alone.
  for (int i = 0; i < 5; ++i) {
    struct sigaction sa = {};
    sa.sa_handler = restore_and_reraise;
    sigemptyset(&sa.sa_mask);
    if (::sigaction(kSignals[i], nullptr, &old_[i]) == 0 && old_[i].sa_handler == SIG_DFL) {
      ::sigaction(kSignals[i], &sa, nullptr);
    }
  }
  handlers_ = true;
}

Terminal::Terminal(Screen& screen, int fd, bool colour) : screen_(screen) {
  attach(fd, colour);
}

void Terminal::attach(int fd, bool colour) {
  fd_ = fd;
  renderer_ = TerminalRenderer(colour);
  screen_.set_video_mode(colour ? 3 : 7);
  screen_.attach(this);
  attached_ = true;
}

Terminal::~Terminal() {
  if (!attached_) return;
  if (!released_) {
    render();
    send(kSane);
  }
  if (screen_.presenter() == this) screen_.attach(nullptr);
  if (handlers_) {
    for (int i = 0; i < 5; ++i) {
      if (old_[i].sa_handler == SIG_DFL) ::sigaction(kSignals[i], &old_[i], nullptr);
    }
  }
}

void Terminal::changed() {
  if (coarse_now_ns() - last_frame_ns_ >= kFrameNs) render();
}

void Terminal::present_now() {
  render();
}

void Terminal::release() {
  if (!attached_ || released_) return;
  render();
  send(kSaneBelow);
  released_ = true;
  if (screen_.presenter() == this) screen_.attach(nullptr);
}

void Terminal::bell() {
  send("\a");
}

void Terminal::render() {
  if (fd_ < 0) return;
  winsize ws = {};
  int cols = 0, rows = 0;
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
  std::string bytes = renderer_.frame(screen_, cols, rows);
  last_frame_ns_ = coarse_now_ns();
  if (bytes.empty()) return;
  ++frames_;
  send(bytes);
}

void Terminal::send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fd_ = -1;  // the terminal is gone: stop drawing, keep running
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace qx
