// The fatal-error report and the cursor switch.
#include "quilldex/fatal_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "screen/colour.h"
#include "screen/screen.h"

namespace qx {
namespace {

// Where the report stands in the current window: the message, then the
// system's error text on the row below.
constexpr int kReportCol = 16;
constexpr int kMessageRow = 2;
constexpr int kErrorRow = 3;

}  // namespace

std::string failure_reason(const FatalError& e) {
  if (!e.reason.empty()) return e.reason;
  return e.err == 0 ? std::string() : std::strerror(e.err);
}

void show_cursor(Screen& s, int flag) {
  s.show_cursor(flag != 0);
}

void fatal_error(Screen& s, const FatalError& e) {
  s.clear_window();
  s.goto_xy(kReportCol, kMessageRow);
  s.put_format("%s %s ", e.message.c_str(), e.argument.c_str());
  s.goto_xy(kReportCol, kErrorRow);
  // On a terminal the error text lands at the cursor, behind the message.
  // Without one (a cron job, a pipe) standard error gets the whole line.
  bool on_screen = s.presenter() != nullptr && ::isatty(STDERR_FILENO);
  const std::string reason = failure_reason(e);
  if (!on_screen)
    std::fprintf(stderr, "%s %s%s", e.message.c_str(), e.argument.c_str(),
                 reason.empty() ? "" : " ");
  s.present();
  if (reason.empty()) {
    std::fputs("\n", stderr);
  } else {
    std::fprintf(stderr, ": %s\n", reason.c_str());
  }
  std::fflush(stderr);
  s.set_attr(kPlainAttr);
  show_cursor(s, 1);
  s.present();
}

}  // namespace qx
