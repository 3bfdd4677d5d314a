// Running a program on a real terminal for a test: a detached tmux session
// of a given size on a server of its own, the program's exit status, and
// the pane's characters and colours read back cell by cell.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/support.h"

namespace qx::test {

// One cell of a terminal as tmux reports it. Colours are ANSI numbers 0-15
// (8-15 the bright ones), or -1 for the terminal's default.
struct TermCell {
  std::string ch = " ";  // the character, UTF-8
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
};
using TermScreen = std::vector<std::vector<TermCell>>;  // [row][column], from 0

// The path of tmux, or "" when it is not installed.
std::string tmux_path();

// Reads `capture-pane -p -e -N` output into cells: SGR state runs on across
// lines, as a terminal would take it; rows and columns that the capture
// lacks are default blanks.
TermScreen parse_capture(const std::string& escaped, int cols, int rows);

struct TmuxOptions {
  int cols = 80, rows = 25;
  std::string cwd;                         // empty: the current directory
  std::map<std::string, std::string> env;  // set in the pane's environment
};

class TmuxSession {
 public:
  // Starts argv (argv[0] a path) in the pane. After the program ends the
  // pane stays, so its last screen can be read; nothing else writes to it.
  TmuxSession(const std::vector<std::string>& argv, const TmuxOptions& opts = {});
  ~TmuxSession();  // kills the session's server
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  // Waits for the program to end, then until the pane has taken in all of
  // its output (two captures in a row alike). The exit status, or -1 when
  // the program is still running at the timeout.
  int wait_exit(int timeout_ms = 30000);

  std::string capture_text();     // characters only, trailing blanks kept
  std::string capture_escapes();  // with SGR sequences
  TermScreen capture_cells();

  struct Cursor {
    int col = -1, row = -1;  // from 0
    bool visible = false;
  };
  Cursor cursor();

  // A tmux command on this session's server (e.g. {"send-keys", ...}).
  RunResult tmux(const std::vector<std::string>& args);

 private:
  ScratchDir dir_;
  std::string socket_;
  int cols_, rows_;
  bool started_ = false;
};

}  // namespace qx::test
