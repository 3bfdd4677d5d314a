// The fatal-error report: where the message lands in the current window,
// the order of screen and standard error output, the cursor; and the run's
// exit status after a failure.
#include "quilldex/fatal_error.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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
  void release() override { std::fputs("[released]", stderr); }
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

TEST(FatalError, StatusPanelMessageAtColumn16Row2ThenTheReasonRow3) {
  // The old text is cleared; the screen is shown with the cursor shown,
  // the display released, and only then the whole line written.
  Screen s;
  EXPECT_EQ(fail_in(s, 10, 15, FatalError{"Unable to open FMS file", "FILES.BBS", ENOENT}, true),
            "[|               Unable to open FMS file FILES.BBS"
            "|               : No such file or directory|||| at 43,3 shown]"
            "[released]"
            "Unable to open FMS file FILES.BBS : No such file or directory\n");
}

TEST(FatalError, OneRowWindowMessageStartsAtColumn1) {
  Screen s;
  EXPECT_EQ(
      fail_in(s, 21, 21, FatalError{"Error opening config file", "QUILLDEX.CFG", ENOENT}, true),
      "[Error opening config file QUILLDEX.CFG : No such file or directory| at 67,1 shown]"
      "[released]"
      "Error opening config file QUILLDEX.CFG : No such file or directory\n");
}

// A message too long for its row is cut at the window's right edge: it
// neither wraps into the next row nor scrolls the window nor reaches the
// frame. Standard error still gets it whole.
TEST(FatalError, LongMessageIsCutAtTheFrameAndWrittenWholeOnStandardError) {
  const std::string path = "BBS\\" + std::string(60, 'D') + "\\QUILLDEX.CFG";
  const FatalError e{"Error opening config file", path, EACCES};
  const std::string message = "Error opening config file " + path + " ";
  const std::string whole = "Error opening config file " + path + " : Permission denied";
  auto row = [](const Screen& s, int r) {
    std::string out;
    for (int c = 3; c <= 76; ++c) out += char(s.cell(c, r).ch);
    return out;
  };
  const std::string blank(74, ' ');

  Screen settings;  // one row: message and reason in it, cut at column 74
  EXPECT_EQ(fail_in(settings, 21, 21, e, false), whole + "\n");
  EXPECT_EQ(row(settings, 21), whole.substr(0, 74));
  EXPECT_EQ(row(settings, 20), blank);
  EXPECT_EQ(row(settings, 22), blank);

  Screen status;  // six rows: the message cut on row 2, the reason on row 3
  EXPECT_EQ(fail_in(status, 10, 15, e, false), whole + "\n");
  EXPECT_EQ(row(status, 10), blank);
  EXPECT_EQ(row(status, 11), std::string(15, ' ') + message.substr(0, 59));
  EXPECT_EQ(row(status, 12), std::string(15, ' ') + ": Permission denied" + std::string(40, ' '));
  for (int r = 13; r <= 16; ++r) EXPECT_EQ(row(status, r), blank) << r;
  // Nothing beside the window was written.
  for (const Screen* s : {&settings, &status}) {
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(s->cell(2, r).ch, ' ');
      EXPECT_EQ(s->cell(77, r).ch, ' ');
    }
  }
}

// The details follow the message line, each indented; a path on a drive
// that is not mapped gets the drive's reason in place of the errno text.
TEST(FatalError, DetailsFollowTheLineAndAnUnmappedDriveIsNamed) {
  ::unsetenv("QUILLDEX_DRIVE_Q");
  ::unsetenv("QUILLDEX_DRIVE_q");
  Screen s;
  FatalError archiver{"Unable to create ZIP file: ", "MASTER.ZIP", 0,
                      "archiver exited with status 3"};
  archiver.details = {"zip I/O error: No space left on device",
                      "zip error: Output file write failure"};
  EXPECT_EQ(fail_in(s, 10, 15, archiver, false),
            "Unable to create ZIP file:  MASTER.ZIP : archiver exited with status 3\n"
            "  zip I/O error: No space left on device\n"
            "  zip error: Output file write failure\n");
  EXPECT_EQ(
      fail_in(s, 21, 21, FatalError{"Error opening config file", "q:\\QDX.CFG", ENOENT}, false),
      "Error opening config file q:\\QDX.CFG : drive q: is not mapped (set "
      "QUILLDEX_DRIVE_Q)\n");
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
