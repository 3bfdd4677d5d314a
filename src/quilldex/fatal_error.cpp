// The fatal-error routine and the cursor switch.
#include "quilldex/fatal_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "screen/screen.h"

namespace qx {

void show_cursor(int flag) {
  the_screen().show_cursor(flag != 0);
}

int fatal_error(const FatalError& e) {
  Screen& s = the_screen();
  s.clear_window();
  s.goto_xy(16, 2);
  s.put_format("%s %s ", e.message.c_str(), e.argument.c_str());
  s.goto_xy(16, 3);
  // On a terminal the error text lands at the cursor, behind the message.
  // Without one (a cron job, a pipe) standard error gets the whole line.
  bool on_screen = s.presenter() != nullptr && ::isatty(STDERR_FILENO);
  if (!on_screen) std::fprintf(stderr, "%s %s ", e.message.c_str(), e.argument.c_str());
  s.present();
  std::fprintf(stderr, ": %s\n", std::strerror(e.err));
  std::fflush(stderr);
  s.set_attr(7);
  show_cursor(1);
  s.present();
  return 1;
}

}  // namespace qx
