// Fuzzes the captured console window: arbitrary bytes written with win_putc
// into a window of random size and place on a screen full of other cells.
// No cell outside the window may change, the cursor must stay inside it,
// and the window must show what a plain model of the console rules shows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/conwin.h"
#include "fuzz_check.h"
#include "screen/screen.h"

namespace {

// The window alone: w x h cells, the cursor at (x, y) relative to it.
struct Model {
  int w, h, x = 0, y = 0;
  std::uint8_t attr;
  std::vector<qx::Cell> cells;
  Model(int width, int height, std::uint8_t a, const qx::Screen& s, int left, int top)
      : w(width), h(height), attr(a), cells(static_cast<std::size_t>(w * h)) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        cells[static_cast<std::size_t>(r * w + c)] = s.cell(left + c, top + r);
  }
  qx::Cell& at(int c, int r) { return cells[static_cast<std::size_t>(r * w + c)]; }
  void scroll() {
    for (int r = 1; r < h; ++r)
      for (int c = 0; c < w; ++c) at(c, r - 1) = at(c, r);
    for (int c = 0; c < w; ++c) at(c, h - 1) = qx::Cell{' ', attr};
  }
  void advance(std::uint8_t ch) {
    at(x, y) = qx::Cell{ch, attr};
    if (x < w - 1) {
      ++x;
    } else if (y < h - 1) {
      ++y;
      x = 0;
    } else {
      scroll();
      x = 0;
    }
  }
  void putc(std::uint8_t ch) {
    switch (ch) {
      case 7:
        break;
      case 8:
        if (x > 0) at(--x, y) = qx::Cell{' ', attr};
        break;
      case 9:
        for (int n = (x + 8) / 8 * 8 - x; n > 0; --n) advance(' ');
        break;
      case 10:
        if (y < h - 1)
          ++y;
        else
          scroll();
        break;
      case 13:
        x = 0;
        break;
      default:
        advance(ch);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider p(data, size);
  int left = p.ConsumeIntegralInRange<int>(1, qx::kScreenCols);
  int right = p.ConsumeIntegralInRange<int>(left, qx::kScreenCols);
  int top = p.ConsumeIntegralInRange<int>(1, qx::kScreenRows);
  int bottom = p.ConsumeIntegralInRange<int>(top, qx::kScreenRows);
  auto attr = p.ConsumeIntegral<std::uint8_t>();
  std::uint8_t seed = p.ConsumeIntegral<std::uint8_t>();

  // A screen whose every cell differs from its neighbours.
  qx::Screen s;
  for (int r = 1; r <= qx::kScreenRows; ++r)
    for (int c = 1; c <= qx::kScreenCols; ++c)
      s.write_cell(c, r, static_cast<std::uint8_t>(seed + c * 7 + r * 13),
                   static_cast<std::uint8_t>(seed ^ (c + 3 * r)));
  s.set_cursor(left, top);  // where setting the window puts it
  qx::Screen before = s;

  qx::ConsoleWindow w = qx::make_console_window(left, top, right, bottom, attr);
  CHECK(w.cursor.row == top - 1 && w.cursor.col == left - 1);
  Model m(right - left + 1, bottom - top + 1, attr, s, left, top);

  std::vector<std::uint8_t> bytes = p.ConsumeRemainingBytes<std::uint8_t>();
  for (std::uint8_t c : bytes) {
    qx::win_putc(w, s, c);
    m.putc(c);
    CHECK(w.cursor.row >= top - 1 && w.cursor.row <= bottom - 1);
    CHECK(w.cursor.col >= left - 1 && w.cursor.col <= right - 1);
    CHECK(w.cursor.row - (top - 1) == m.y && w.cursor.col - (left - 1) == m.x);
    // The screen cursor follows the window's cursor wherever it moves.
    CHECK(s.cursor_col() == w.cursor.col + 1 && s.cursor_row() == w.cursor.row + 1);
  }
  for (int r = 1; r <= qx::kScreenRows; ++r) {
    for (int c = 1; c <= qx::kScreenCols; ++c) {
      qx::Cell now = s.cell(c, r);
      qx::Cell want = before.cell(c, r);
      if (c >= left && c <= right && r >= top && r <= bottom) want = m.at(c - left, r - top);
      CHECK(now.ch == want.ch && now.attr == want.attr);
    }
  }
  return 0;
}
