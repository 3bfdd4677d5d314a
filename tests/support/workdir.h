// For the tests of the phases that work in the current directory: a scratch
// directory made the working directory for the life of the object, and the
// status panel's interior as the current window with a reader for its text.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "screen/panel.h"
#include "screen/screen.h"
#include "support/support.h"

namespace qx::test {

class InScratchDir {
 public:
  InScratchDir() {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) old_ = buf;
    if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  ~InScratchDir() {
    if (!old_.empty() && ::chdir(old_.c_str()) != 0) std::perror("chdir back");
  }
  const ScratchDir& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  ScratchDir dir_;
  std::string old_;
};

// A status panel with distinct colours, its interior the current window.
inline Panel status_window() {
  Panel p;
  p.left = 2, p.top = 9, p.right = 77, p.bottom = 16;
  p.fg = 15, p.bg = 3, p.hifg = 14, p.hibg = 4;
  Screen& s = the_screen();
  s.reset();
  s.set_window(p.left + 1, p.top + 1, p.right - 1, p.bottom - 1);
  s.set_attr(normal_attr(p));
  s.clear_window();
  return p;
}

// n characters of the current window from (col, row), window-relative.
inline std::string window_text(int col, int row, int n) {
  Screen& s = the_screen();
  std::string out;
  for (int i = 0; i < n; ++i)
    out += static_cast<char>(s.cell(s.win_left() + col - 1 + i, s.win_top() + row - 1).ch);
  return out;
}
inline std::uint8_t window_attr(int col, int row) {
  Screen& s = the_screen();
  return s.cell(s.win_left() + col - 1, s.win_top() + row - 1).attr;
}

}  // namespace qx::test
