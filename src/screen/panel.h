// The framed panels of the screen, the dotted backdrop, and the status-field
// pattern that every phase reports with: a label in the panel's normal
// colours, the value in a highlight colour, then the normal colours again and
// the rest of the row cleared.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/colour.h"

namespace qx {

class Screen;

struct Panel {
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;  // frame rectangle
  std::int16_t fg = 7, bg = 0;                            // normal text and background colours
  std::int16_t hifg = 7, hibg = 0;                        // highlight colours
  std::int16_t frame = 2;                                 // frame style 0, 1 or 2
  std::int16_t framefg = 7;
  std::int16_t shadow = 0;
};

inline std::uint8_t normal_attr(const Panel& p) {
  return attribute(p.fg, p.bg);
}
inline std::uint8_t highlight_attr(const Panel& p) {
  return attribute(p.hifg, p.hibg);
}
// hifg on the normal background, used for counts and settings values.
inline std::uint8_t hifg_on_bg(const Panel& p) {
  return attribute(p.hifg, p.bg);
}

// The three panels of the screen and the scheme they were filled for.
struct Panels {
  Panel banner, status, settings;
  bool colour = false;  // the colour scheme; else monochrome
};

// The panels for a video mode: the colour scheme for modes 1 and 3, the
// monochrome one for every other. Draws nothing.
Panels setup_panels(int video_mode);

// Draws frame and shadow; leaves the interior as the window, cleared in the
// normal attribute, cursor at (1, 1).
void draw_panel(Screen& s, const Panel& p);

// Fills the current window with the staggered pattern in fg on bg.
void draw_backdrop(Screen& s, std::uint8_t ch, int fg, int bg);

// Blanks the first row of the current window in the panel's normal colours.
void clear_status_line(Screen& s, const Panel& p);

// At (col, row) of the current window: label in the normal attribute, value
// in value_attr, then the normal attribute and clear to the end of the row.
void show_field(Screen& s, const Panel& p, int col, int row, std::string_view label,
                std::string_view value, std::uint8_t value_attr);
inline void show_field(Screen& s, const Panel& p, int col, int row, std::string_view label,
                       std::string_view value) {
  show_field(s, p, col, row, label, value, highlight_attr(p));
}

}  // namespace qx
