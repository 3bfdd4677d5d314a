// The fatal-error routine: where the message lands in the current window,
// the order of screen and standard error output, the cursor, the status.
#include "quilldex/fatal_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/panel.h"
#include "screen/screen.h"

namespace qx {
namespace {

// Stands for a terminal: each present_now() prints the window's rows, the
// cursor (window-relative) and its visibility to standard error, so the
// death test's pattern sees what was shown and in which order.
struct DumpingPresenter : Presenter {
  void changed() override {}
  void bell() override {}
  void present_now() override {
    Screen& s = the_screen();
    std::string dump = "[";
    for (int r = s.win_top(); r <= s.win_bottom(); ++r) {
      std::string row;
      for (int c = s.win_left(); c <= s.win_right(); ++c) row += char(s.cell(c, r).ch);
      row.erase(row.find_last_not_of(' ') + 1);
      dump += row + "|";
    }
    dump += " at " + std::to_string(s.where_x()) + "," + std::to_string(s.where_y());
    dump += s.cursor_visible() ? " shown]" : " hidden]";
    std::fputs(dump.c_str(), stderr);
  }
};

// The report, then the end of the process with the status it returns.
[[noreturn]] void fail_in(int top, int bottom, const FatalError& e, bool with_presenter) {
  static DumpingPresenter presenter;
  Screen& s = the_screen();
  s.reset();
  s.set_window(3, top, 76, bottom);
  s.set_attr(0x3F);
  s.put_text("old status text");
  s.show_cursor(false);
  if (with_presenter) s.attach(&presenter);
  std::exit(fatal_error(e));
}

TEST(FatalErrorDeathTest, WithoutATerminalTheWholeLineGoesToStandardError) {
  EXPECT_EXIT(fail_in(10, 15, FatalError{"Unable to create", "lnode", ENOMEM}, false),
              ::testing::ExitedWithCode(1), "^Unable to create lnode : Cannot allocate memory\n$");
}

TEST(FatalErrorDeathTest, StatusPanelMessageAtColumn16Row2ThenTheErrorLine) {
  // Standard error is not a terminal here, so the message goes there too;
  // the screen is presented before the error text and again, cursor shown,
  // at the end. The old text is cleared; the cursor waits at (16, 3).
  EXPECT_EXIT(
      fail_in(10, 15, FatalError{"Unable to open FMS file", "FILES.BBS", ENOENT}, true),
      ::testing::ExitedWithCode(1),
      "^Unable to open FMS file FILES.BBS "
      "\\[\\|               Unable to open FMS file FILES.BBS\\|\\|\\|\\|\\| at 16,3 hidden\\]"
      ": No such file or directory\n"
      "\\[\\|               Unable to open FMS file FILES.BBS\\|\\|\\|\\|\\| at 16,3 shown\\]$");
}

TEST(FatalErrorDeathTest, OneRowWindowMessageStartsAtColumn1) {
  EXPECT_EXIT(
      fail_in(21, 21, FatalError{"Error opening config file", "QUILLDEX.CFG", ENOENT}, true),
      ::testing::ExitedWithCode(1),
      "\\[Error opening config file QUILLDEX.CFG\\| at 40,1 hidden\\]: No such file or "
      "directory\n");
}

TEST(ShowCursor, HidesAndShows) {
  show_cursor(0);
  EXPECT_FALSE(the_screen().cursor_visible());
  show_cursor(1);
  EXPECT_TRUE(the_screen().cursor_visible());
}

}  // namespace
}  // namespace qx
