// The fatal-error report: where the message lands in the current window,
// the order of screen and standard error output, the cursor; and the run's
// exit status after a failure.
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
// captured output shows what was shown and in which order.
struct DumpingPresenter : Presenter {
  explicit DumpingPresenter(const Screen& screen) : s(screen) {}
  const Screen& s;
  void changed() override {}
  void bell() override {}
  void present_now() override {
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

// What fatal_error writes on standard error, for a failure reported in the
// window from row top to row bottom (columns 3 to 76), over old text, with
// the cursor hidden; the screen afterwards in s.
std::string fail_in(Screen& s, int top, int bottom, const FatalError& e, bool with_presenter) {
  DumpingPresenter presenter(s);
  s.set_window(3, top, 76, bottom);
  s.set_attr(0x3F);
  s.put_text("old status text");
  s.show_cursor(false);
  if (with_presenter) s.attach(&presenter);
  ::testing::internal::CaptureStderr();
  fatal_error(s, e);
  std::string err = ::testing::internal::GetCapturedStderr();
  s.attach(nullptr);
  return err;
}

TEST(FatalError, WithoutATerminalTheWholeLineGoesToStandardError) {
  Screen s;
  EXPECT_EQ(fail_in(s, 10, 15, FatalError{"Unable to create", "lnode", ENOMEM}, false),
            "Unable to create lnode : Cannot allocate memory\n");
  EXPECT_EQ(s.attr(), 7);
  EXPECT_TRUE(s.cursor_visible());
}

TEST(FatalError, AReasonStandsInPlaceOfTheErrnoTextAndNoneLeavesItOut) {
  Screen s;
  FatalError changed{"Unable to read FMS file", "CAT1.FMS", 0, "file changed during the run"};
  EXPECT_EQ(fail_in(s, 10, 15, changed, false),
            "Unable to read FMS file CAT1.FMS : file changed during the run\n");
  FatalError same{"Output file is also the FMS file", "FILES1.FMS", 0};
  EXPECT_EQ(fail_in(s, 10, 15, same, false), "Output file is also the FMS file FILES1.FMS\n");
}

TEST(FatalError, StatusPanelMessageAtColumn16Row2ThenTheErrorLine) {
  // Standard error is not a terminal here, so the message goes there too;
  // the screen is presented before the error text and again, cursor shown,
  // at the end. The old text is cleared; the cursor waits at (16, 3).
  Screen s;
  EXPECT_EQ(fail_in(s, 10, 15, FatalError{"Unable to open FMS file", "FILES.BBS", ENOENT}, true),
            "Unable to open FMS file FILES.BBS "
            "[|               Unable to open FMS file FILES.BBS||||| at 16,3 hidden]"
            ": No such file or directory\n"
            "[|               Unable to open FMS file FILES.BBS||||| at 16,3 shown]");
}

TEST(FatalError, OneRowWindowMessageStartsAtColumn1) {
  Screen s;
  std::string err =
      fail_in(s, 21, 21, FatalError{"Error opening config file", "QUILLDEX.CFG", ENOENT}, true);
  EXPECT_NE(err.find("[Error opening config file QUILLDEX.CFG| at 40,1 hidden]: No such file or "
                     "directory\n"),
            std::string::npos)
      << err;
}

TEST(ShowCursor, HidesAndShows) {
  Screen s;
  show_cursor(s, 0);
  EXPECT_FALSE(s.cursor_visible());
  show_cursor(s, 1);
  EXPECT_TRUE(s.cursor_visible());
}

}  // namespace
}  // namespace qx
