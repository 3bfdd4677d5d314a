// How a failure ends a quilldex run: the phase that meets it throws a
// FatalError, which travels up to the run's one catch; fatal_error then
// shows the message in the current panel and the system's error text on
// standard error, and the run returns status 1. Library code never exits.
// Also the cursor switch that the run uses at its start and end.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

namespace qx {

class Screen;

struct FatalError {
  std::string message;   // e.g. "Unable to open FMS file"
  std::string argument;  // a path, or the name of a record such as "lnode"
  int err = 0;           // errno of the failure, for the system error line
  // When not empty, said in place of the errno text (e.g. "file changed
  // during the run"), for causes that no errno names.
  std::string reason = {};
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

// Clears the current window, writes "<message> <argument> " at column 16,
// row 2 (at the window's start when that position is outside it), then
// ": <system error text>" and a newline on standard error at the cursor,
// and shows the cursor. The window is left as it is, so the panels and the
// message stay on the screen. When no terminal shows the screen (or
// standard error is not the terminal), the message and argument also go to
// standard error, in front of the system error text.
void fatal_error(Screen& s, const FatalError& e);

// Hides (0) or shows (1) the cursor; shown, it is the underline shape.
void show_cursor(Screen& s, int flag);

}  // namespace qx
