// quilldex: builds the Master List of Download Files from the FMS
// catalogues, showing its progress in three framed panels (run.h). Here:
// the command line, the screen shown on the terminal for the run, and what
// a terminating signal does to it (termination.h).
#include <cstdio>
#include <string>

#include "console/termination.h"
#include "quilldex/check/check.h"
#include "quilldex/command_line.h"
#include "quilldex/fix/fix.h"
#include "quilldex/outputs.h"
#include "quilldex/run.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

constexpr char kVersion[] = "quilldex 2.60\n";

constexpr char kHelpHead[] =
    "Usage: quilldex [OPTION]... [CONFIG-FILE]\n"
    "Builds the Master List of Download Files from a bulletin board's FMS\n"
    "catalogues as the configuration file says (QUILLDEX.CFG in the current\n"
    "directory when none is named), and packs it with the configured archiver.\n"
    "\n";

constexpr char kHelpTail[] =
    "\n"
    "Environment:\n"
    "  QUILLDEX_DRIVE_<L>  the directory that stands for DOS drive L: in every\n"
    "                      path, e.g. QUILLDEX_DRIVE_C=/srv/dosboard\n"
    "  QUILLDEX_ARCHIVER_TIMEOUT  seconds the archiver may run (default 1800)\n"
    "  SOURCE_DATE_EPOCH   seconds since 1970 taken for the clock, in UTC: the\n"
    "                      lists' date lines and the new-files list's today\n"
    "Exit status: 0 after a normal run, 1 after any failure. See quilldex(1).\n";

// Every option's lines: the outputs of the table, then --check, --fix and --.
std::string option_lines() {
  std::string out;
  for (const qx::OutputKind& k : qx::output_kinds())
    qx::append_option_help(out, qx::option_synopsis(k), k.help);
  qx::append_option_help(out, "--check",
                         "print what is wrong in the board's files and what to do,\n"
                         "write nothing; exit 0: none, 1: findings, 2: unreadable");
  qx::append_option_help(out, "--fix",
                         "repair the FMS chain's mechanical slips, old files kept as\n"
                         "NAME.BAK; exit 0: clean, 1: lines need a person, 2: failed");
  qx::append_option_help(out, "--", "ends the options; --help and --version stand alone");
  return out;
}

// Two or more arguments without options get the designed two lines; an
// option error says what was wrong and lists the options.
int usage_error(const std::string& reason) {
  std::fputs("\nInvalid command line\n\n", stderr);
  if (reason.empty()) {
    std::fputs("Usage: QUILLDEX <config file>\n", stderr);
  } else {
    std::fprintf(stderr, "%s\n\nUsage: QUILLDEX [options] [config file]\n%s", reason.c_str(),
                 option_lines().c_str());
  }
  return 1;
}

int print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const qx::ParsedCommand cmd = qx::parse_command_line(argc, argv);
  switch (cmd.kind) {
    case qx::ParsedCommand::Kind::kHelp: {
      std::string help = kHelpHead;
      help += option_lines();
      help += kHelpTail;
      return print(help);
    }
    case qx::ParsedCommand::Kind::kVersion:
      return print(kVersion);
    case qx::ParsedCommand::Kind::kUsageError:
      return usage_error(cmd.error);
    case qx::ParsedCommand::Kind::kRun:
      break;
  }
  if (cmd.line.check) return qx::run_check(cmd.line, stdout, stderr);
  if (cmd.line.fix) return qx::run_fix(cmd.line.config_path, stdout, stderr);

  qx::Screen screen;
  qx::Terminal terminal(screen);  // shows the screen when standard output is a terminal
  qx::TerminationGuard guard;     // after the terminal: its handler runs last
  qx::RunOptions opts;
  opts.command = cmd.line;
  return qx::run(cmd.line.config_path, screen, opts);
}
