// The captured console window: run_in_window runs a command with its
// console output shown in a rectangle of the screen. Every byte the command
// writes is handed to win_putc, which interprets the five console controls
// (bell, backspace, tab, line feed, carriage return) and shows every other
// byte as its code page 437 glyph inside the window, never outside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen.h"
#include "textfile/dos_path.h"

namespace qx {

// A 0-based screen position: row 0 is the top screen row, column 0 the
// leftmost column.
struct WindowPos {
  int row = 0;
  int col = 0;
};

struct ConsoleWindow {
  WindowPos cursor;                // where the next byte is written
  WindowPos topleft;               // top-left cell of the window
  WindowPos botright;              // bottom-right cell of the window
  std::uint8_t attr = kPlainAttr;  // of every written cell and every row scrolled in
};

// The state for a window given by 1-based inclusive screen corners, with
// the cursor at its top-left cell.
ConsoleWindow make_console_window(int left, int top, int right, int bottom, std::uint8_t attr);

// Writes one byte of console output into the window on screen s.
void win_putc(ConsoleWindow& w, Screen& s, std::uint8_t c);

// Writes c as a visible cell at the cursor and moves the cursor on, wrapping
// right after the last column and scrolling at the bottom-right cell.
void win_advance(ConsoleWindow& w, Screen& s, std::uint8_t c);

// Commands longer than this are not run at all, as the DOS command
// interpreter's command tail would not hold them.
inline constexpr std::size_t kMaxCommand = 123;

// The command as the shell is given it: a trailing " > NUL" dropped (the
// window shows the output anyway, and no file named NUL is made), every
// backslash turned into a slash, the separator of DOS file names, and each
// word on a mapped drive replaced by its file-system path (command_words.h).
// A program given takes the place of the command's first word, as one
// quoted word (the program that word stands for).
std::string shell_command(std::string_view command, const EnvLookup& env = process_environment,
                          std::string_view program = {});

// How much of a command's output is kept for its report: all of it up to
// this many bytes, else the newest this many (output_tail.h).
inline constexpr std::size_t kOutputKept = 64 * 1024;

// What became of a command run in the window.
struct WindowRun {
  bool too_long = false;   // longer than kMaxCommand: not run at all
  bool started = false;    // a shell ran it
  int error = 0;           // not started: the errno of what failed
  bool timed_out = false;  // the time limit ended its process group
  int wait_status = 0;     // as waitpid reports it
  std::string output;      // what it wrote, as kept (kOutputKept)
};

// Makes attr the current attribute and the rectangle (1-based, inclusive
// screen corners) the current window, clears it, and runs the command
// through /bin/sh with its output shown in the window while it runs, for
// at most time_limit_ms (0: no limit), program (if any) in place of its
// first word (shell_command). Judging the outcome is the caller's.
WindowRun run_in_window(Screen& s, int left, int top, int right, int bottom, std::uint8_t attr,
                        std::string_view command, long long time_limit_ms,
                        std::string_view program = {});

}  // namespace qx
