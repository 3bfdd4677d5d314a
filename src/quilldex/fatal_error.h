// How a failure ends a quilldex run: the phase that meets it throws a
// FatalError, which travels up to the run's one catch; fatal_error then
// shows the message and its reason in the current panel and the whole line
// on standard error, and the run returns status 1. Library code never
// exits. Also the cursor switch that the run uses at its start and end.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace qx {

// The reason every output gives when the entries it wrote differ from the
// headings and totals it was handed: something in the run lost or doubled
// entries, so the run fails and the old outputs stay.
inline constexpr char kEntriesDiffer[] = "entries differ from the totals";

class Screen;

struct FatalError {
  std::string message;   // e.g. "Unable to open FMS file"
  std::string argument;  // a path, or the name of a record such as "lnode"
  int err = 0;           // errno of the failure, for the system error line
  // When not empty, said in place of the errno text (e.g. "file changed
  // during the run"), for causes that no errno names.
  std::string reason = {};
  // Lines written on standard error after the message line, each indented
  // by two blanks (the last lines of an archiver's own output).
  std::vector<std::string> details = {};
};

// The text after the message: the reason, or the errno text; empty when
// there is neither (err 0), and then the report has no ": " part.
std::string failure_reason(const FatalError& e);

// Throws FatalError with the current errno.
[[noreturn]] inline void fail(std::string message, std::string argument) {
  throw FatalError{std::move(message), std::move(argument), errno};
}

// Throws FatalError for an allocation that failed: the errno is ENOMEM
// whatever a call before it left behind.
[[noreturn]] inline void fail_no_memory(std::string message, std::string record) {
  throw FatalError{std::move(message), std::move(record), ENOMEM};
}

// Clears the current window and writes "<message> <argument> " at column
// 16, row 2, then ": <reason>" at column 16, row 3 (each position, when it
// lies outside the window, leaving the text where the cursor is: in a
// one-row window both follow each other from column 1), each cut at the
// window's right edge so it never reaches the frame. The reason is
// failure_reason's, or for a path on a drive what drive_failure_reason
// (dos_path.h) says. Then the cursor is shown, the screen's display is
// released (a terminal is restored, its cursor put below the screen's
// rows), and standard error gets the whole line,
// "<message> <argument> : <reason>" (without " : <reason>" when there is
// none), and the details. The panels and the message stay on the screen.
void fatal_error(Screen& s, const FatalError& e);

// Hides (0) or shows (1) the cursor; shown, it is the underline shape.
void show_cursor(Screen& s, int flag);

}  // namespace qx
