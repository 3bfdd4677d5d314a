// quilldex: builds the Master List of Download Files from the FMS
// catalogues, showing its progress in three framed panels (run.h). Here:
// the command line, the screen shown on the terminal for the run, and what
// a terminating signal does to it (termination.h).
#include <cstdio>
#include <string>
#include <string_view>

#include "console/termination.h"
#include "quilldex/run.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

constexpr char kVersion[] = "quilldex 2.60\n";

constexpr char kHelp[] =
    "Usage: quilldex [CONFIG-FILE]\n"
    "Builds the Master List of Download Files from a bulletin board's FMS\n"
    "catalogues as the configuration file says (QUILLDEX.CFG in the current\n"
    "directory when none is named), and packs it with the configured archiver.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  QUILLDEX_DRIVE_<L>  the directory that stands for DOS drive L: in every\n"
    "                      path, e.g. QUILLDEX_DRIVE_C=/srv/dosboard\n"
    "\n"
    "Exit status: 0 after a normal run, 1 after any failure. See quilldex(1).\n";

// --help and --version as the only argument: the text for standard output.
// Any other argument is a configuration path, whatever it looks like.
const char* information_option(int argc, char** argv) {
  if (argc != 2) return nullptr;
  std::string_view arg = argv[1];
  if (arg == "--help") return kHelp;
  if (arg == "--version") return kVersion;
  return nullptr;
}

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
  if (const char* text = information_option(argc, argv)) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  std::string config_path;
  if (!parse_command_line(argc, argv, config_path)) return usage_error();

  qx::Screen screen;
  qx::Terminal terminal(screen);  // shows the screen when standard output is a terminal
  qx::TerminationGuard guard;     // after the terminal: its handler runs last
  return qx::run(config_path, screen);
}
