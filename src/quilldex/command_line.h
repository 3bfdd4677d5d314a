// The command line of quilldex: options first, each beginning with "--"
// ("--" itself ends them), then at most one configuration path. Without
// any option the line is read as it always was: no argument for
// QUILLDEX.CFG, one for that path whatever it looks like, and --help or
// --version only as the single argument. The output options are those of
// the table of outputs (outputs.h); each option may be given once.
#pragma once

#include <string>
#include <vector>

#include "quilldex/outputs.h"

namespace qx {

// What the run is asked for besides the master list. Paths are kept as
// written (DOS paths are mapped where they are opened).
struct CommandLine {
  std::string config_path = "QUILLDEX.CFG";
  std::vector<OutputRequest> outputs;  // in the table's order, each kind once
  bool check = false;                  // --check: read everything, report findings, write nothing
};

struct ParsedCommand {
  enum class Kind { kRun, kHelp, kVersion, kUsageError };
  Kind kind = Kind::kRun;
  CommandLine line;
  // For kUsageError: what was wrong with the options ("--html needs a
  // path", "--json is given more than once"); empty for two or more
  // arguments without any option, the designed usage error.
  std::string error;
};

// Reads argv[1] to argv[argc - 1].
ParsedCommand parse_command_line(int argc, const char* const* argv);

}  // namespace qx
