// quilldex on a real terminal (a tmux pane): the screen it leaves behind,
// cell by cell, against the screen its drawing rules give: backdrop, framed
// and shadowed panels, banner, settings line and the fatal error message;
// in colour and in monochrome, and clipped on a small terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"
#include "support/tmux.h"

namespace qx {
namespace {

using test::ScratchDir;
using test::TermCell;
using test::TermScreen;
using test::write_file;

// The screen a run should leave, built from the drawing rules with DOS
// attributes and turned into what a terminal shows.
class ExpectedScreen {
 public:
  explicit ExpectedScreen(bool colour) : colour_(colour), cells_(25, std::vector<TermCell>(80)) {
    fill(7);
  }

  void fill(int attr) {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) put(c, r, " ", attr);
    }
  }
  void put(int col, int row, const std::string& ch, int attr) {
    TermCell& cell = cells_[row - 1][col - 1];
    cell.ch = ch;
    set_colours(cell, attr);
  }
  void shade(int col, int row, int attr) { set_colours(cells_[row - 1][col - 1], attr); }
  void text(int col, int row, const std::string& s, int attr) {
    for (std::size_t i = 0; i < s.size(); ++i) put(col + int(i), row, s.substr(i, 1), attr);
  }
  // Text that a program writes on standard error: the terminal's defaults.
  void plain_text(int col, int row, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
      cells_[row - 1][col - 1 + i] = TermCell{s.substr(i, 1)};
  }
  // A row of the terminal's default blanks, as an erased row shows.
  void plain_row(int row) {
    for (TermCell& c : cells_[row - 1]) c = TermCell{};
  }
  // The terminal scrolled up by n rows (of rows shown): the rows below
  // come in as default blanks.
  void scroll(int n, int rows = 25) {
    for (int r = 0; r < rows; ++r) {
      cells_[r] = r + n < rows ? cells_[r + n] : std::vector<TermCell>(80);
    }
  }

  void backdrop() {
    fill(0x17);
    for (int r = 1; r <= 25; r += 4) {
      for (int c = 3; c <= 73; c += 10) put(c, r, ".", 0x17);
    }
    for (int r = 3; r <= 23; r += 4) {
      for (int c = 8; c <= 78; c += 10) put(c, r, ".", 0x17);
    }
  }

  // A double-line frame, the interior blank, and the shadow in colour.
  void panel(int top, int bottom, int frame_attr, int normal_attr) {
    const int left = 2, right = 77;
    put(left, top, "╔", frame_attr);
    put(right, top, "╗", frame_attr);
    put(left, bottom, "╚", frame_attr);
    put(right, bottom, "╝", frame_attr);
    for (int c = left + 1; c < right; ++c) {
      put(c, top, "═", frame_attr);
      put(c, bottom, "═", frame_attr);
    }
    for (int r = top + 1; r < bottom; ++r) {
      put(left, r, "║", frame_attr);
      put(right, r, "║", frame_attr);
      for (int c = left + 1; c < right; ++c) put(c, r, " ", normal_attr);
    }
    if (!colour_) return;
    for (int r = top + 1; r <= bottom + 1; ++r) shade(78, r, 8), shade(79, r, 8);
    for (int c = left + 2; c <= right + 1; ++c) shade(c, bottom + 1, 8);
  }

  // The start of every run, up to the settings panel.
  void start(const std::string& banner) {
    if (colour_) backdrop();
    panel(2, 4, colour_ ? 0x57 : 7, colour_ ? 0x5E : 7);
    text(3, 3, banner, colour_ ? 0x5E : 7);
    panel(20, 22, colour_ ? 0x28 : 7, colour_ ? 0x20 : 7);
  }

  const TermScreen& cells() const { return cells_; }

 private:
  void set_colours(TermCell& cell, int attr) {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (!colour_) {
      cell.fg = cell.bg = -1;  // no colour sequences at all
      cell.blink = false;
      return;
    }
    cell.fg = kAnsi[attr & 7] + (attr & 8 ? 8 : 0);
    cell.bg = kAnsi[(attr >> 4) & 7];
    cell.blink = attr & 0x80;
  }

  bool colour_;
  TermScreen cells_;
};

const char kBanner[] = "  QUILLDEX version 2.60 - builds the Master List of Download Files";

// Compares the visible part (cols x rows from the top-left); reports the
// first differences and the captured text.
void expect_screen(const TermScreen& got, const ExpectedScreen& want, int cols, int rows,
                   const std::string& text) {
  int bad = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const TermCell& g = got[r][c];
      const TermCell& w = want.cells()[r][c];
      if (g.ch != w.ch || g.fg != w.fg || g.bg != w.bg || g.blink != w.blink || g.bold ||
          g.reverse) {
        if (++bad <= 8) {
          ADD_FAILURE() << "cell (" << c + 1 << ", " << r + 1 << "): got '" << g.ch << "' fg "
                        << g.fg << " bg " << g.bg << ", want '" << w.ch << "' fg " << w.fg << " bg "
                        << w.bg;
        }
      }
    }
  }
  if (bad) ADD_FAILURE() << bad << " cells differ; the pane:\n" << text;
}

class ScreenTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::tmux_path().empty()) GTEST_SKIP() << "tmux is not installed";
  }

  struct Outcome {
    int status;
    TermScreen cells;
    std::string text;
    test::TmuxSession::Cursor cursor;
  };

  static std::string quilldex() { return test::program("quilldex"); }

  Outcome run(const std::vector<std::string>& args, bool colour, int cols = 80, int rows = 25) {
    std::vector<std::string> argv = {quilldex()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, colour, cols, rows);
  }

  Outcome run_command(const std::vector<std::string>& argv, bool colour, int cols = 80,
                      int rows = 25) {
    test::TmuxOptions opts;
    opts.cols = cols;
    opts.rows = rows;
    opts.cwd = dir.path();
    opts.env["NO_COLOR"] = std::string(colour ? "" : "1");
    test::TmuxSession session(argv, opts);
    Outcome o;
    o.status = session.wait_exit();
    o.cells = session.capture_cells();
    o.text = session.capture_text();
    o.cursor = session.cursor();
    return o;
  }

  void write_board() {
    write_file(dir.file("QUILLDEX.CFG"),
               "FILES.FMS\r\nDIRS.TXT\r\nMASTER.LST\r\nTest Board\r\na\r\nn\r\n");
    write_file(dir.file("DIRS.TXT"), "\"GAMES\" \"GAM\" \"Games and puzzles\"\r\n");
    write_file(dir.file("FILES.FMS"),
               "\\FMS TOP                                                \r\n"
               "GAMES12.ZIP       345  01-15-93 Assorted card games  GAM\r\n");
  }

  ScratchDir dir;
};

TEST_F(ScreenTmux, MissingConfigLeavesPanelsAndMessage) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    Outcome o = run({}, colour);
    EXPECT_EQ(o.status, 1);
    ExpectedScreen want(colour);
    want.start(kBanner);
    const std::string message = "Error opening config file QUILLDEX.CFG ";
    want.text(3, 21, message + ": No such file or directory", colour ? 0x20 : 7);
    // Then below the 25 rows (on the last, which scrolls the screen up a
    // row) the whole line once more; the cursor on the row below it.
    want.plain_row(25);
    want.plain_text(1, 25, message + ": No such file or directory");
    want.scroll(1);
    expect_screen(o.cells, want, 80, 25, o.text);
    EXPECT_EQ(o.cursor.col, 0);
    EXPECT_EQ(o.cursor.row, 24);
    EXPECT_TRUE(o.cursor.visible);
  }
}

TEST_F(ScreenTmux, LaterFailureShowsAllThreePanelsAndTheSettings) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    write_file(
        dir.file("QUILLDEX.CFG"),
        "FILES.FMS\r\nNODIRS.TXT\r\nMASTER.LST\r\nTest Board\r\na\r\nx\r\n\r\n\r\nPKZIP\r\n");
    Outcome o = run({}, colour);
    EXPECT_EQ(o.status, 1);
    ExpectedScreen want(colour);
    want.start(kBanner);
    int label = colour ? 0x20 : 7, value = colour ? 0x2F : 7;
    want.text(5, 21, "sort type - ", label);
    want.text(17, 21, "Alpha", value);
    want.text(32, 21, "reverse sort - ", label);
    want.text(47, 21, "No", value);
    want.text(61, 21, "auto ZIP - ", label);
    want.text(72, 21, "Yes", value);
    want.panel(9, 16, colour ? 0x38 : 7, colour ? 0x3F : 7);
    const std::string message = "Error opening category file NODIRS.TXT ";
    want.text(18, 11, message, colour ? 0x3F : 7);
    want.text(18, 12, ": No such file or directory", colour ? 0x3F : 7);
    want.plain_row(25);
    want.plain_text(1, 25, message + ": No such file or directory");
    want.scroll(1);
    expect_screen(o.cells, want, 80, 25, o.text);
    EXPECT_EQ(o.cursor.col, 0);
    EXPECT_EQ(o.cursor.row, 24);
    EXPECT_TRUE(o.cursor.visible);
  }
}

TEST_F(ScreenTmux, NormalRunEndsOnABlankScreenWithTheCursorShown) {
  write_board();
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    Outcome o = run({}, colour);
    EXPECT_EQ(o.status, 0);
    ExpectedScreen want(colour);  // light grey on black, nothing on it
    expect_screen(o.cells, want, 80, 25, o.text);
    EXPECT_EQ(o.cursor.col, 0);
    EXPECT_EQ(o.cursor.row, 0);
    EXPECT_TRUE(o.cursor.visible);
  }
}

// A run ended by SIGTERM while its archiver runs: the panels stay, the
// cursor is shown in the first column below the 25 rows (on the last row of
// a terminal of 25), so what the shell prints next ("Terminated", then its
// prompt) does not land in the panels: on a taller terminal it stands on
// the row below them; on one of 25 rows it scrolls them up by a row.
TEST_F(ScreenTmux, TerminatedRunPutsTheCursorBelowThePanels) {
  write_board();
  write_file(dir.file("QUILLDEX.CFG"),
             "FILES.FMS\r\nDIRS.TXT\r\nMASTER.LST\r\nTest Board\r\na\r\nn\r\n"
             "\r\n\r\n" +
                 dir.file("PKZIP") + "\r\n0,32767\r\n");
  write_file(dir.file("PKZIP"), "#!/bin/sh\necho $$ > ARCHIVER.PID\nexec sleep 60\n");
  ASSERT_EQ(::chmod(dir.file("PKZIP").c_str(), 0755), 0);
  struct Case {
    int rows, message_row, cursor_row;  // rows from 0
  };
  for (Case c : {Case{25, 23, 24}, Case{30, 25, 26}}) {
    SCOPED_TRACE(c.rows);
    ::unlink(dir.file("ARCHIVER.PID").c_str());
    ::unlink(dir.file("QX.PID").c_str());
    std::thread killer([&] {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!test::file_exists(dir.file("ARCHIVER.PID")) &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::ifstream f(dir.file("QX.PID"));
      long pid = 0;
      if (f >> pid && pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    });
    Outcome o = run_command({"/bin/sh", "-c",
                             test::shell_command(test::through_emulator({quilldex()}))
                                 .append(" & echo $! > QX.PID; wait $!; exit $?")},
                            true, 80, c.rows);
    killer.join();
    EXPECT_EQ(o.status, 128 + SIGTERM);
    EXPECT_NE(o.text.find("QUILLDEX version 2.60"), std::string::npos) << o.text;
    EXPECT_EQ(o.cursor.col, 0);
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < o.text.size();) {
      std::size_t end = o.text.find('\n', at);
      if (end == std::string::npos) end = o.text.size();
      rows.push_back(o.text.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_GT(rows.size(), static_cast<std::size_t>(c.message_row)) << o.text;
    EXPECT_EQ(rows[c.message_row].rfind("Terminated", 0), 0u) << o.text;
    EXPECT_EQ(o.cursor.row, c.cursor_row) << o.text;
    EXPECT_TRUE(o.cursor.visible);
  }
}

TEST_F(ScreenTmux, RedirectedStandardErrorGetsTheWholeLine) {
  Outcome o = run_command(
      {"/bin/sh", "-c",
       "exec " + test::shell_command(test::through_emulator({quilldex()})) + " 2>err.txt"},
      true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(test::read_file(dir.file("err.txt")),
            "Error opening config file QUILLDEX.CFG : No such file or directory\n");
  // The screen holds message and reason; the terminal is given back with
  // the cursor on the last row, erased for a line that went elsewhere.
  ExpectedScreen want(true);
  want.start(kBanner);
  want.text(3, 21, "Error opening config file QUILLDEX.CFG : No such file or directory", 0x20);
  want.plain_row(25);
  expect_screen(o.cells, want, 80, 25, o.text);
  EXPECT_EQ(o.cursor.col, 0);
  EXPECT_EQ(o.cursor.row, 24);
}

// The characters of cells [from, to) of a row, as one string.
std::string cells_text(const TermScreen& cells, int row, int from, int to) {
  std::string out;
  for (int c = from; c < to; ++c) out += cells[row][c].ch;
  return out;
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A failing run on a terminal ends below the panels: the message in its
// panel as far as it fits inside the frame, then, below the screen's rows,
// the whole line (and an archiver's last words), and the shell's next
// output ("PROMPT>" here) after that, on the last row: on a terminal of
// 80 x 25 and on one of 60 x 20 that cuts the panels.
TEST_F(ScreenTmux, FailingRunEndsBelowThePanelsWithTheWholeMessage) {
  const std::string drive = dir.file("drive");
  ASSERT_EQ(::mkdir(drive.c_str(), 0755), 0);
  write_file(
      dir.file("DIRLONG.CFG"),
      "FILES.FMS\r\nC:\\BBS\\BOARDS\\SUNRISE\\QUILLDEX.DIR\r\nMASTER.LST\r\nT\r\nA\r\nN\r\n");
  write_board();
  write_file(dir.file("ZIPFAIL.CFG"),
             "FILES.FMS\r\nDIRS.TXT\r\nMASTER.LST\r\nTest Board\r\na\r\nn\r\n"
             "\r\n\r\n./PKZIP\r\n");
  write_file(dir.file("PKZIP"),
             "#!/bin/sh\necho 'Stand-in ZIP'\necho 'zip error: disk full' >&2\nexit 3\n");
  ASSERT_EQ(::chmod(dir.file("PKZIP").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> lines;  // the whole report on standard error
    int panel_row;                   // the message's row in the panel, from 1
    int panel_col;                   // its first column, from 1
  };
  const Case cases[] = {
      {"configuration on a drive not mapped",
       "C:\\BBS\\QUILLDEX.CFG",
       {"Error opening config file C:\\BBS\\QUILLDEX.CFG : drive C: is not mapped (set "
        "QUILLDEX_DRIVE_C)"},
       21,
       3},
      {"directory file not there",
       "DIRLONG.CFG",
       {"Error opening category file C:\\BBS\\BOARDS\\SUNRISE\\QUILLDEX.DIR : No such file or "
        "directory (" +
        drive + "/BBS/BOARDS/SUNRISE/QUILLDEX.DIR)"},
       11,
       18},
      {"archiver failing",
       "ZIPFAIL.CFG",
       {"Unable to create ZIP file:  MASTER.ZIP : archiver exited with status 3", "  Stand-in ZIP",
        "  zip error: disk full"},
       11,
       18},
  };
  struct Size {
    int cols, rows;
  };
  for (Size size : {Size{80, 25}, Size{60, 20}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.cols) + "x" +
                   std::to_string(size.rows));
      std::string drive_env = std::string(c.name) == "configuration on a drive not mapped"
                                  ? "QUILLDEX_DRIVE_X=" + drive
                                  : "QUILLDEX_DRIVE_C=" + drive;
      Outcome o = run_command({"/usr/bin/env", "-u", "QUILLDEX_DRIVE_C", "-u", "QUILLDEX_DRIVE_c",
                               drive_env, "/bin/sh", "-c",
                               test::shell_command(test::through_emulator({quilldex(), c.config})) +
                                   "; printf PROMPT\\>"},
                              true, size.cols, size.rows);
      EXPECT_EQ(o.status, 0);  // the shell's, after its printf
      ASSERT_EQ(o.cells.size(), static_cast<std::size_t>(size.rows));
      // The prompt stands on the last row, the cursor behind it.
      const int last = size.rows - 1;
      EXPECT_EQ(cells_text(o.cells, last, 0, 7), "PROMPT>") << o.text;
      EXPECT_EQ(o.cursor.row, last);
      EXPECT_EQ(o.cursor.col, 7);
      // Right above it every line of the report whole, wrapped at the
      // terminal's width.
      int row = last;
      for (auto l = c.lines.rbegin(); l != c.lines.rend(); ++l) {
        int n = (static_cast<int>(l->size()) + size.cols - 1) / size.cols;
        row -= n;
        ASSERT_GE(row, 0) << o.text;
        std::string got;
        for (int r = row; r < row + n; ++r) got += cells_text(o.cells, r, 0, size.cols);
        EXPECT_EQ(trimmed(got), *l) << o.text;
      }
      // Above the report the panels, scrolled up with the message in its
      // panel: cut where the window ends, the frame beside it intact.
      int shown_row = -1;
      for (int r = 0; r < row; ++r) {
        if (cells_text(o.cells, r, c.panel_col - 1, c.panel_col + 9) == c.lines[0].substr(0, 10))
          shown_row = r;
      }
      if (c.panel_row > size.rows) {
        EXPECT_EQ(shown_row, -1) << o.text;  // that panel lies outside the terminal
        continue;
      }
      ASSERT_GE(shown_row, 0) << o.text;
      const std::string& line = c.lines[0];
      std::size_t cut = static_cast<std::size_t>(76 - c.panel_col + 1);
      std::string in_panel = c.panel_col == 3 ? line : line.substr(0, line.find(" : ") + 1);
      in_panel = in_panel.substr(0, cut);
      int visible = std::min(76, size.cols) - (c.panel_col - 1);
      EXPECT_EQ(cells_text(o.cells, shown_row, c.panel_col - 1, c.panel_col - 1 + visible),
                (in_panel + std::string(cut, ' ')).substr(0, static_cast<std::size_t>(visible)))
          << o.text;
      if (size.cols >= 77) {
        EXPECT_EQ(o.cells[shown_row][76].ch, "║") << o.text;
        EXPECT_EQ(o.cells[shown_row + (c.panel_col == 3 ? 1 : 2)][76].ch,
                  c.panel_col == 3 ? "╝" : "║")
            << o.text;
      }
      if (c.panel_col != 3) {
        // The reason on the row below, from the same column, also inside.
        std::string reason = line.substr(line.find(" : ") + 1).substr(0, cut);
        EXPECT_EQ(
            trimmed(cells_text(o.cells, shown_row + 1, c.panel_col - 1, c.panel_col - 1 + visible)),
            trimmed(reason.substr(0, static_cast<std::size_t>(visible))))
            << o.text;
      }
    }
  }
}

TEST_F(ScreenTmux, SmallTerminalIsClippedNotGarbled) {
  // 70 x 22: the panels' right edges, the shadows and rows 23-25 are cut
  // off; what is visible must be exactly the top-left of the full screen.
  Outcome o = run({"MISSING.CFG"}, true, 70, 22);
  EXPECT_EQ(o.status, 1);
  ExpectedScreen want(true);
  want.start(kBanner);
  const std::string message = "Error opening config file MISSING.CFG : No such file or directory";
  want.text(3, 21, message, 0x20);
  // The whole line on the terminal's last row, which scrolls it up a row.
  want.plain_row(22);
  want.plain_text(1, 22, message);
  want.scroll(1, 22);
  expect_screen(o.cells, want, 70, 22, o.text);
}

}  // namespace
}  // namespace qx
