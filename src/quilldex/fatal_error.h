// The report of every failed run: the message and its argument in the
// current panel, the system's error text on standard error, and the exit
// status 1 for main to return. And the cursor switch that the run uses at
// its start and end.
#pragma once

#include "quilldex/fatal.h"

namespace qx {

// Clears the current window, writes "<message> <argument> " at column 16,
// row 2 (at the window's start when that position is outside it), then
// ": <system error text>" and a newline on standard error at the cursor,
// and shows the cursor. Returns the exit status, 1. The window is left as
// it is, so the panels and the message stay on the screen. When no terminal
// shows the screen (or standard error is not the terminal), the message and
// argument also go to standard error, in front of the system error text.
int fatal_error(const FatalError& e);

// Hides (0) or shows (1) the cursor; shown, it is the underline shape.
void show_cursor(int flag);

}  // namespace qx
