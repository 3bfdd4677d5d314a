// The scan's running totals in the status panel: a byte total too wide for
// its place at (63, 6) must neither wrap into the next row nor scroll the
// panel; it moves left so that it ends in the column before the last, and
// its label moves with it, so that both show whole.
#include <gtest/gtest.h>

#include "quilldex/scan/scan.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "support/workdir.h"

namespace qx {
namespace {

using test::fms_file;
using test::scan;

// An FMS entry line of 56 characters and CR LF with a size word of any
// width (wider than the seven columns of the format, as a damaged file may
// hold).
std::string entry(const std::string& size) {
  std::string l(56, ' ');
  l.replace(0, 7, "BIG.ZIP");
  l.replace(14, size.size(), size);
  l.replace(14 + size.size() + 2, 8, "01-01-93");
  l.replace(53, 3, "UTL");
  return l + "\r\n";
}

TEST(ScanStatus, WideByteTotalEndsBeforeTheLastColumn) {
  struct Case {
    int entries;
    std::string want;  // the byte total
    int col;           // where it starts; its label starts 13 columns before
  };
  // The window is 74 columns wide: 11 digits from column 63 end in 73.
  const Case cases[] = {
      {10, "20000000000", 63},
      {50, "100000000000", 62},
      {500, "1000000000000", 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    test::InScratchDir wd;
    std::string text;
    for (int i = 0; i < c.entries; ++i) text += entry("2000000000");
    test::write_file(wd.file("W.FMS"), text);
    test::StatusWindow w;
    const Panel& p = w.panel();
    Screen& s = w.screen;
    const int width = s.win_right() - s.win_left() + 1;
    ASSERT_EQ(width, 74);
    s.goto_xy(1, 1);
    s.put_text("top row");
    CodeList codes{Code{"UTL"}};
    create_tempfiles(codes, w.status);
    ScanTotals t = scan({fms_file("W.FMS", false)}, codes, w.status, "X.TXT", 0, 32767);
    ASSERT_EQ(std::to_string(t.bytes), c.want);

    const int len = static_cast<int>(c.want.size());
    EXPECT_EQ(w.text(c.col, 6, len), c.want);
    EXPECT_EQ(w.attr(c.col, 6), hifg_on_bg(p));
    EXPECT_EQ(w.text(width, 6, 1), " ");  // the last column stays blank
    // Nothing wrapped into row 7 and nothing scrolled.
    EXPECT_EQ(w.text(1, 7, width), std::string(width, ' '));
    EXPECT_EQ(w.text(1, 1, 7), "top row");
    EXPECT_EQ(w.text(50, 5, 17), "Total files: " + std::to_string(c.entries) +
                                     std::string(4 - std::to_string(c.entries).size(), ' '));
    EXPECT_EQ(w.text(c.col - 13, 6, 13 + len), "Total bytes: " + c.want);
    EXPECT_EQ(w.attr(c.col - 13, 6), normal_attr(p));
    EXPECT_EQ(w.attr(c.col - 2, 6), normal_attr(p));
    // Left of the label the row is as it was: blank.
    EXPECT_EQ(w.text(1, 6, c.col - 14), std::string(c.col - 14, ' '));
  }
}

}  // namespace
}  // namespace qx
