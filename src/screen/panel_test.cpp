// The panels, their frames and shadows, the dotted backdrop, the two colour
// schemes and the status-field pattern, cell by cell.
#include "screen/panel.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "screen/screen.h"

namespace qx {
namespace {

using Pos = std::pair<int, int>;  // (column, row)

// Keeps the screen and copies of the three panels, so that a test can draw everything with
// draw_all and then compare cells with the rectangles and colours that were used.
class PanelTest : public ::testing::Test {
 protected:
  // The start of a run: panels for the mode, the screen cleared, the
  // backdrop in colour, then the panels in the order the program draws them.
  int draw_all(int mode) {
    Screen& s = screen;
    s.set_video_mode(mode);
    Panels ps = setup_panels(s.video_mode());
    banner = ps.banner, status = ps.status, settings = ps.settings;
    // Plain grey on black for the clearing that follows. In monochrome no backdrop is drawn over
    // it, so these cells keep attribute 7 to the end.
    s.set_attr(7);
    s.clear_window();
    if (ps.colour) draw_backdrop(s, '.', 7, 1);
    draw_panel(s, banner);
    draw_panel(s, settings);
    // Drawn last because draw_panel leaves its interior as the window. The tests that write text
    // afterwards rely on being inside the status panel.
    draw_panel(s, status);
    return ps.colour ? 1 : 0;
  }

  Screen screen;
  Panel banner, status, settings;
};

// Written out as numbers rather than taken from the panels, so a wrong rectangle shows up too. The
// frame rows 2-4, 9-16 and 20-22 cast shadows on rows 3-5, 10-17 and 21-23.
std::set<Pos> expected_shadow() {
  std::set<Pos> cells;
  for (auto [top, bottom] : {Pos{3, 5}, Pos{10, 17}, Pos{21, 23}}) {
    for (int r = top; r <= bottom; ++r) cells.insert({78, r}), cells.insert({79, r});
  }
  // The bottom row of each shadow starts two columns in from the frame's left edge at column 2,
  // hence column 4.
  for (int r : {5, 17, 23}) {
    for (int c = 4; c <= 78; ++c) cells.insert({c, r});
  }
  return cells;
}

// All the backdrop positions, including those that a panel later covers. Callers have to allow for
// the covered ones themselves.
std::set<Pos> expected_dots() {
  std::set<Pos> cells;
  for (int r = 1; r <= 25; r += 4) {
    for (int c = 3; c <= 73; c += 10) cells.insert({c, r});
  }
  for (int r = 3; r <= 23; r += 4) {
    for (int c = 8; c <= 78; c += 10) cells.insert({c, r});
  }
  return cells;
}

// Edges and corners count as frame. Together with inside, which uses strict comparisons, it splits
// a panel's rectangle into two parts that share no cell.
bool on_frame(const Panel& p, int c, int r) {
  bool in = c >= p.left && c <= p.right && r >= p.top && r <= p.bottom;
  return in && (c == p.left || c == p.right || r == p.top || r == p.bottom);
}

bool inside(const Panel& p, int c, int r) {
  return c > p.left && c < p.right && r > p.top && r < p.bottom;
}

// Modes 1 and 3 must give the colour scheme and 0, 2 and 7 the monochrome one, while the
// rectangles and the double frame stay the same in both.
TEST_F(PanelTest, SchemesByVideoMode) {
  struct Case {
    int mode, flag;
  } cases[] = {{1, 1}, {3, 1}, {0, 0}, {2, 0}, {7, 0}};
  for (const auto& c : cases) {
    Panels ps = setup_panels(c.mode);
    EXPECT_EQ(ps.colour ? 1 : 0, c.flag) << "mode " << c.mode;
    const Panel &b = ps.banner, &st = ps.status, &se = ps.settings;
    for (const Panel* p : {&b, &st, &se}) {
      EXPECT_EQ(p->frame, 2);
      EXPECT_EQ(p->left, 2);
      EXPECT_EQ(p->right, 77);
    }
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.bottom, 4);
    EXPECT_EQ(st.top, 9);
    EXPECT_EQ(st.bottom, 16);
    EXPECT_EQ(se.top, 20);
    EXPECT_EQ(se.bottom, 22);
    if (c.flag) {
      // fg, bg, hifg, hibg, framefg, shadow
      auto colours = [](const Panel& p) {
        return std::vector<int>{p.fg, p.bg, p.hifg, p.hibg, p.framefg, p.shadow};
      };
      EXPECT_EQ(colours(b), (std::vector<int>{14, 5, 14, 4, 7, 1}));
      EXPECT_EQ(colours(st), (std::vector<int>{15, 3, 14, 4, 8, 1}));
      EXPECT_EQ(colours(se), (std::vector<int>{0, 2, 15, 4, 8, 1}));
    } else {
      for (const Panel* p : {&b, &st, &se}) {
        EXPECT_EQ((std::vector<int>{p->fg, p->bg, p->hifg, p->hibg, p->framefg, p->shadow}),
                  (std::vector<int>{7, 0, 7, 0, 7, 0}));
      }
    }
  }
}

// Sorts each cell into frame, interior, shadow or backdrop and checks it against the rule for that
// part. Shadow cells are collected on the way and compared as a set at the end.
TEST_F(PanelTest, ColourScreenCellByCell) {
  ASSERT_EQ(draw_all(3), 1);
  const Screen& s = screen;
  std::set<Pos> shadow = expected_shadow(), dots = expected_dots(), seen_shadow, seen_dots;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      Cell cell = s.cell(c, r);
      // Attribute 8 identifies a shadow because nothing else on this screen uses it: the backdrop
      // is 0x17, and the panels' backgrounds are all nonzero, which puts their attributes above
      // 15.
      if (cell.attr == 8) seen_shadow.insert({c, r});
      if (cell.ch == '.') seen_dots.insert({c, r});
      const Panel* p = nullptr;
      // The three rectangles do not overlap, so at most one panel matches a cell.
      for (const Panel* q : {&banner, &status, &settings}) {
        if (on_frame(*q, c, r) || inside(*q, c, r)) p = q;
      }
      if (p && on_frame(*p, c, r)) {
        EXPECT_EQ(cell.attr, p->framefg + 16 * p->bg) << c << "," << r;
      } else if (p) {
        EXPECT_EQ(cell.ch, ' ') << c << "," << r;
        EXPECT_EQ(cell.attr, p->fg + 16 * p->bg) << c << "," << r;
      } else if (!shadow.count({c, r})) {
        // Light grey on blue: 7 + 16 * 1 = 0x17.
        EXPECT_EQ(cell.attr, 0x17) << c << "," << r;
        EXPECT_EQ(cell.ch, dots.count({c, r}) ? '.' : ' ') << c << "," << r;
      }
    }
  }
  // Comparing whole sets catches a shadow cell too many as well as one missing.
  EXPECT_EQ(seen_shadow, shadow);
  // Dots under a shadow stay, dark grey on black; under a panel they are gone.
  for (Pos d : dots) {
    bool covered = false;
    for (const Panel* q : {&banner, &status, &settings}) {
      covered = covered || on_frame(*q, d.first, d.second) || inside(*q, d.first, d.second);
    }
    EXPECT_EQ(seen_dots.count(d), covered ? 0u : 1u) << d.first << "," << d.second;
  }
  // Two dots under the banner's shadow, one in its right-hand columns and one in its bottom row.
  // Their characters must survive the change of attribute.
  EXPECT_EQ(s.cell(78, 3).ch, '.');
  EXPECT_EQ(s.cell(13, 5).ch, '.');
  EXPECT_EQ(s.cell(13, 5).attr, 8);
  // The status panel, drawn last, is the window, cleared, cursor at (1, 1).
  EXPECT_EQ(s.win_left(), 3);
  EXPECT_EQ(s.win_top(), 10);
  EXPECT_EQ(s.win_right(), 76);
  EXPECT_EQ(s.win_bottom(), 15);
  EXPECT_EQ(s.where_x(), 1);
  EXPECT_EQ(s.where_y(), 1);
  // White on cyan, the status panel's normal colours: 15 + 16 * 3 = 0x3F.
  EXPECT_EQ(s.attr(), 0x3F);
}

TEST_F(PanelTest, FrameCharactersOfEachStyle) {
  struct Case {
    int style;
    std::uint8_t tl, tr, bl, br, v, h;
  } cases[] = {
      {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
      {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},
      {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},
  };
  for (const auto& c : cases) {
    Screen& s = screen;
    // One screen serves all the styles, so it is reset each time. The checks outside the frame
    // expect the starting attribute 7.
    s.reset();
    Panel p;
    // A frame of five columns by four rows, which leaves an interior of columns 11 to 13 and rows
    // 6 and 7.
    p.left = 10, p.top = 5, p.right = 14, p.bottom = 8;
    p.frame = static_cast<std::int16_t>(c.style);
    p.framefg = 8, p.bg = 2, p.fg = 0;
    draw_panel(s, p);
    EXPECT_EQ(s.cell(10, 5).ch, c.tl);
    EXPECT_EQ(s.cell(14, 5).ch, c.tr);
    EXPECT_EQ(s.cell(10, 8).ch, c.bl);
    EXPECT_EQ(s.cell(14, 8).ch, c.br);
    for (int r = 6; r <= 7; ++r) {
      EXPECT_EQ(s.cell(10, r).ch, c.v);
      EXPECT_EQ(s.cell(14, r).ch, c.v);
    }
    for (int col = 11; col <= 13; ++col) {
      EXPECT_EQ(s.cell(col, 5).ch, c.h);
      EXPECT_EQ(s.cell(col, 8).ch, c.h);
      // The frame is drawn in framefg on the panel's background, 8 + 16 * 2 = 0x28, while the
      // interior uses fg and gives 0x20.
      EXPECT_EQ(s.cell(col, 5).attr, 0x28);
    }
    EXPECT_EQ(s.cell(12, 6).attr, 0x20);  // interior in fg on bg
    EXPECT_EQ(s.cell(9, 5).attr, 7);      // nothing outside the frame
    EXPECT_EQ(s.cell(15, 6).attr, 7);     // no shadow asked for
  }
}

// With light grey on black throughout, only the characters can tell a frame from the rest, so a
// corner or edge is sampled by character at four places.
TEST_F(PanelTest, MonochromeHasNoShadowNoBackdropAndGreyDoubleFrames) {
  ASSERT_EQ(draw_all(7), 0);
  const Screen& s = screen;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      Cell cell = s.cell(c, r);
      EXPECT_EQ(cell.attr, 7) << c << "," << r;
      EXPECT_NE(cell.ch, '.') << c << "," << r;
    }
  }
  EXPECT_EQ(s.cell(2, 9).ch, 0xC9);
  EXPECT_EQ(s.cell(77, 16).ch, 0xBC);
  EXPECT_EQ(s.cell(2, 21).ch, 0xBA);
  EXPECT_EQ(s.cell(40, 20).ch, 0xCD);
}

TEST_F(PanelTest, ClearStatusLineBlanksOnlyTheFirstRow) {
  draw_all(3);
  Screen& s = screen;
  s.put_text("first row text");
  s.goto_xy(1, 2);
  s.put_text("second");
  // A highlight left over from earlier output. The cleared row must come out in the panel's normal
  // 0x3F, not in this.
  s.set_attr(0x4E);
  clear_status_line(s, status);
  EXPECT_EQ(s.where_x(), 1);
  EXPECT_EQ(s.where_y(), 1);
  EXPECT_EQ(s.attr(), 0x3F);
  for (int c = 3; c <= 76; ++c) {
    EXPECT_EQ(s.cell(c, 10).ch, ' ');
    EXPECT_EQ(s.cell(c, 10).attr, 0x3F);
  }
  // Window row 2 is screen row 11, and its text must survive.
  EXPECT_EQ(s.cell(3, 11).ch, 's');
}

TEST_F(PanelTest, StatusFieldLabelValueAndClearedRest) {
  draw_all(3);
  Screen& s = screen;
  s.goto_xy(1, 3);
  // The window is 74 columns wide. One character fewer keeps the cursor on this row, since filling
  // the last column would wrap it to the next.
  s.put_text(std::string(74 - 1, '#'));  // stale text that the field must clear
  show_field(s, status, 16, 3, "Reading directory file: ", "DIRS.TXT");
  // Window position (16, 3) in screen coordinates: the window starts at column 3 and row 10, so
  // the label starts at column 18 of row 12.
  const int row = 12, start = 3 + 15;
  std::string label = "Reading directory file: ";
  for (int i = 0; i < int(label.size()); ++i) {
    EXPECT_EQ(s.cell(start + i, row).ch, std::uint8_t(label[i]));
    EXPECT_EQ(s.cell(start + i, row).attr, 0x3F);
  }
  // The label has 24 characters, so the value takes columns 42 to 49 and the cleared rest runs
  // from 50 to 76.
  int v = start + int(label.size());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s.cell(v + i, row).ch, std::uint8_t("DIRS.TXT"[i]));
    EXPECT_EQ(s.cell(v + i, row).attr, 0x4E);  // yellow on red
  }
  for (int c = v + 8; c <= 76; ++c) {
    EXPECT_EQ(s.cell(c, row).ch, ' ') << c;
    EXPECT_EQ(s.cell(c, row).attr, 0x3F) << c;
  }
  EXPECT_EQ(s.cell(3 + 14, row).ch, '#');  // left of the field stays
  EXPECT_EQ(s.attr(), 0x3F);
}

}  // namespace
}  // namespace qx
