// The three framed panels, the backdrop and the status-field pattern.
#include "screen/panel.h"

#include "screen/screen.h"

namespace qx {
namespace {

// Corner and edge characters of each frame style, in code page 437:
// top-left, top-right, bottom-left, bottom-right, vertical, horizontal.
constexpr std::uint8_t kFrames[3][6] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},
};

// Works out to 8. draw_panel puts it on cells with set_cell_attr, so the character under a shadow
// stays readable in dark grey.
constexpr std::uint8_t kShadowAttr = attribute(kDarkGrey, kBlack);

// Also sets the frame style to 2, so both schemes get the double-line frame. The rectangle is left
// alone.
void set_colours(Panel& p, int fg, int bg, int hifg, int hibg, int framefg, int shadow) {
  p.fg = static_cast<std::int16_t>(fg);
  p.bg = static_cast<std::int16_t>(bg);
  p.hifg = static_cast<std::int16_t>(hifg);
  p.hibg = static_cast<std::int16_t>(hibg);
  p.framefg = static_cast<std::int16_t>(framefg);
  p.shadow = static_cast<std::int16_t>(shadow);
  p.frame = 2;
}

void set_rect(Panel& p, int left, int top, int right, int bottom) {
  p.left = static_cast<std::int16_t>(left);
  p.top = static_cast<std::int16_t>(top);
  p.right = static_cast<std::int16_t>(right);
  p.bottom = static_cast<std::int16_t>(bottom);
}

}  // namespace

Panels setup_panels(int video_mode) {
  Panels ps;
  set_rect(ps.banner, 2, 2, 77, 4);
  set_rect(ps.status, 2, 9, 77, 16);
  set_rect(ps.settings, 2, 20, 77, 22);
  ps.colour = video_mode == 1 || video_mode == 3;
  if (ps.colour) {
    //                    fg        bg        hifg     hibg  framefg    shadow
    set_colours(ps.banner, kYellow, kMagenta, kYellow, kRed, kLightGrey, 1);
    set_colours(ps.status, kWhite, kCyan, kYellow, kRed, kDarkGrey, 1);
    set_colours(ps.settings, kBlack, kGreen, kWhite, kRed, kDarkGrey, 1);
    return ps;
  }
  // Highlight and normal colours are equal here, so a value shown by show_field looks like its
  // label, and shadow 0 makes draw_panel skip the shadow.
  for (Panel* p : {&ps.banner, &ps.status, &ps.settings})
    set_colours(*p, kLightGrey, kBlack, kLightGrey, kBlack, kLightGrey, 0);
  return ps;
}

void draw_panel(Screen& s, const Panel& p) {
  // A style outside 0 to 2 falls back to the blank frame, which keeps the index inside the table.
  const std::uint8_t* f = kFrames[(p.frame >= 0 && p.frame <= 2) ? p.frame : 0];
  const std::uint8_t a = attribute(p.framefg, p.bg);
  s.write_cell(p.left, p.top, f[0], a);
  s.write_cell(p.right, p.top, f[1], a);
  s.write_cell(p.left, p.bottom, f[2], a);
  s.write_cell(p.right, p.bottom, f[3], a);
  for (int c = p.left + 1; c <= p.right - 1; ++c) {
    s.write_cell(c, p.top, f[5], a);
    s.write_cell(c, p.bottom, f[5], a);
  }
  for (int r = p.top + 1; r <= p.bottom - 1; ++r) {
    s.write_cell(p.left, r, f[4], a);
    s.write_cell(p.right, r, f[4], a);
  }
  // The window must be set before clearing, because clear_window blanks whatever window is
  // current. A frame of columns 2 to 77 and rows 9 to 16 leaves columns 3 to 76 and rows 10 to 15.
  s.set_window(p.left + 1, p.top + 1, p.right - 1, p.bottom - 1);
  s.set_attr(normal_attr(p));
  s.clear_window();
  // The shadow is two columns wide at the right and one row deep below, shifted down and to the
  // right. For the frame (2, 2) to (77, 4) it covers columns 78 and 79 in rows 3 to 5, then
  // columns 4 to 78 in row 5.
  if (p.shadow != 0) {
    for (int r = p.top + 1; r <= p.bottom + 1; ++r) {
      s.set_cell_attr(p.right + 1, r, kShadowAttr);
      s.set_cell_attr(p.right + 2, r, kShadowAttr);
    }
    for (int c = p.left + 2; c <= p.right + 1; ++c) s.set_cell_attr(c, p.bottom + 1, kShadowAttr);
  }
}

// The blanking follows the current window, but the dots go to fixed screen positions, so call this
// while the window is the whole screen.
void draw_backdrop(Screen& s, std::uint8_t ch, int fg, int bg) {
  const std::uint8_t a = attribute(fg, bg);
  s.set_attr(a);
  s.clear_window();
  for (int row = 1; row <= kScreenRows; row += 4) {
    for (int col = 3; col <= 73; col += 10) s.write_cell(col, row, ch, a);
  }
  // These rows lie halfway between those above and are shifted five columns, which gives the
  // stagger.
  for (int row = 3; row <= 23; row += 4) {
    for (int col = 8; col <= 78; col += 10) s.write_cell(col, row, ch, a);
  }
}

void clear_status_line(Screen& s, const Panel& p) {
  s.set_attr(normal_attr(p));
  s.goto_xy(1, 1);
  s.clear_eol();
}

// The position must lie inside the window, since goto_xy ignores any other and the text would
// start at the old cursor. The text must also end before the last column, or put_text wraps and
// clear_eol blanks the following row instead.
void show_field(Screen& s, const Panel& p, int col, int row, std::string_view label,
                std::string_view value, std::uint8_t value_attr) {
  s.goto_xy(col, row);
  s.set_attr(normal_attr(p));
  s.put_text(label);
  s.set_attr(value_attr);
  s.put_text(value);
  // Comes before clear_eol, which blanks in the current attribute; otherwise the highlight would
  // run on to the window's edge.
  s.set_attr(normal_attr(p));
  s.clear_eol();
}

}  // namespace qx
