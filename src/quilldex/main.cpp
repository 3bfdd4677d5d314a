// quilldex: builds the Master List of Download Files from the FMS
// catalogues, showing its progress in three framed panels (run.h). Here:
// the command line, and the screen shown on the terminal for the run.
#include <cstdio>
#include <string>

#include "quilldex/run.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

// No argument: QUILLDEX.CFG here; one: that path, kept whole however long.
bool parse_command_line(int argc, char** argv, std::string& config_path) {
  if (argc > 2) return false;
  config_path = argc == 2 ? argv[1] : "QUILLDEX.CFG";
  return true;
}

int usage_error() {
  std::fputs("\nInvalid command line\n\n", stderr);
  std::fputs("Usage: QUILLDEX <config file>\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_path;
  if (!parse_command_line(argc, argv, config_path)) return usage_error();

  qx::Screen screen;
  qx::Terminal terminal(screen);  // shows the screen when standard output is a terminal
  return qx::run(config_path, screen);
}
