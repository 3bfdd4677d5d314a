// The captured console window: the window writer and run_in_window.
#include "console/conwin.h"

#include <algorithm>

#include "console/child_capture.h"
#include "console/command_words.h"
#include "console/output_tail.h"

namespace qx {
namespace {

// The hardware cursor follows the window cursor (screen coordinates are
// 1-based).
void place_cursor(const ConsoleWindow& w, Screen& s) {
  s.set_cursor(w.cursor.col + 1, w.cursor.row + 1);
}

void scroll_window(const ConsoleWindow& w, Screen& s) {
  // The corners go over as left, top, right, bottom, each made 1-based. The row that opens at the
  // bottom takes the window's attribute, not the one the cells had before.
  s.scroll_up(w.topleft.col + 1, w.topleft.row + 1, w.botright.col + 1, w.botright.row + 1, w.attr);
}

}  // namespace

ConsoleWindow make_console_window(int left, int top, int right, int bottom, std::uint8_t attr) {
  ConsoleWindow w;
  // WindowPos holds the row first, so top comes before left here although the parameters run the
  // other way: left 3, top 10 gives row 9, column 2.
  w.topleft = {top - 1, left - 1};
  w.cursor = w.topleft;
  w.botright = {bottom - 1, right - 1};
  w.attr = attr;
  return w;
}

void win_advance(ConsoleWindow& w, Screen& s, std::uint8_t c) {
  // The cell is written before the cursor moves, so the wrap happens with the last column's byte
  // and not with the byte after it. A line of exactly the window's width followed by CR LF
  // therefore leaves an empty row below it.
  s.write_cell(w.cursor.col + 1, w.cursor.row + 1, c, w.attr);
  if (w.cursor.col < w.botright.col) {
    ++w.cursor.col;
  } else if (w.cursor.row < w.botright.row) {
    ++w.cursor.row;
    w.cursor.col = w.topleft.col;
  } else {
    scroll_window(w, s);
    w.cursor.col = w.topleft.col;
  }
  place_cursor(w, s);
}

void win_putc(ConsoleWindow& w, Screen& s, std::uint8_t c) {
  switch (c) {
    case 0x07:  // bell: nothing at all
      break;
    case 0x08:  // backspace: blank the cell to the left, never leave the row
      if (w.cursor.col > w.topleft.col) {
        --w.cursor.col;
        place_cursor(w, s);
        s.write_cell(w.cursor.col + 1, w.cursor.row + 1, ' ', w.attr);
      }
      break;
    case 0x09: {  // tab: blanks up to the next stop, every 8 window columns
      int x = w.cursor.col - w.topleft.col;
      // The result is 1 to 8: from column 9 it is 17 / 8 * 8 - 9 = 7, and from column 8, already
      // on a stop, a full 8. It is fixed before the loop because win_advance moves the cursor and
      // may wrap to the next row.
      int blanks = (x + 8) / 8 * 8 - x;
      for (int i = 0; i < blanks; ++i) win_advance(w, s, ' ');
      break;
    }
    case 0x0A:  // line feed: down a row, or scroll on the bottom row
      if (w.cursor.row < w.botright.row) {
        ++w.cursor.row;
        place_cursor(w, s);
      } else {
        // The text moves up under a cursor that stays put, column included, so there is no new
        // position to place.
        scroll_window(w, s);
      }
      break;
    case 0x0D:  // carriage return: to the left edge
      w.cursor.col = w.topleft.col;
      place_cursor(w, s);
      break;
    default:
      win_advance(w, s, c);
      break;
  }
}

std::string shell_command(std::string_view command, const EnvLookup& env,
                          std::string_view program) {
  constexpr std::string_view kNul = " > NUL";
  if (command.ends_with(kNul)) command.remove_suffix(kNul.size());
  std::string first;
  if (!program.empty()) {
    first = shell_word(program);
    // The blank after the first word stays and separates the program from the rest. With no blank,
    // find gives npos and min cuts it to the size, so "PKZIP" is removed whole.
    command.remove_prefix(std::min(command.find(' '), command.size()));
  }
  std::string out(command);
  // Slashes are put in before the drive words are mapped; the quoted program joins afterwards, so
  // its own bytes pass through neither step.
  std::replace(out.begin(), out.end(), '\\', '/');
  return first + map_drive_words(out, env);
}

WindowRun run_in_window(Screen& s, int left, int top, int right, int bottom, std::uint8_t attr,
                        std::string_view command, long long time_limit_ms,
                        std::string_view program) {
  s.set_attr(attr);
  s.set_window(left, top, right, bottom);
  s.clear_window();
  ConsoleWindow w =
      make_console_window(s.win_left(), s.win_top(), s.win_right(), s.win_bottom(), attr);
  s.present();
  WindowRun run;
  // The length is that of the command as given, before a trailing " > NUL" is dropped or paths
  // grow by mapping. The window has already been cleared and shown by then.
  if (command.size() > kMaxCommand) {
    run.too_long = true;
    return run;
  }
  OutputKeeper kept(kOutputKept);
  CaptureLimits limits;
  limits.time_limit_ms = time_limit_ms;
  // Both corners are inclusive, hence the + 1: screen rows 10 to 15 make a terminal of 6 rows. The
  // sink may hold references to the locals because it is called only until run_captured returns.
  CaptureResult r = run_captured(
      shell_command(command, process_environment, program), w.botright.row - w.topleft.row + 1,
      w.botright.col - w.topleft.col + 1,
      [&](std::string_view bytes) {
        kept.add(bytes);
        for (char c : bytes) win_putc(w, s, static_cast<std::uint8_t>(c));
        // The screen is presented once for a whole chunk, not for each byte of it.
        s.present();
      },
      limits);
  s.present();
  run.started = r.started;
  run.error = r.error;
  run.timed_out = r.timed_out;
  run.wait_status = r.wait_status;
  run.output = std::string(kept.kept());
  return run;
}

}  // namespace qx
