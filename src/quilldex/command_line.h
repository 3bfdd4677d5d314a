// The command line of quilldex: options first, each beginning with "--"
// ("--" itself ends them), then at most one configuration path. Without
// any option the line is read as it always was: no argument for
// QUILLDEX.CFG, one for that path whatever it looks like, and --help or
// --version only as the single argument.
#pragma once

#include <string>

namespace qx {

// What the run is asked for besides the master list. Paths are kept as
// written (DOS paths are mapped where they are opened); an empty path
// means that output is not written.
struct CommandLine {
  std::string config_path = "QUILLDEX.CFG";
  std::string html_path;   // --html PATH
  std::string json_path;   // --json PATH
  int new_files_days = 0;  // --new-files DAYS PATH: 1 to 3650, 0 when not asked
  std::string new_files_path;
  std::string site_dir;   // --site DIR
  std::string atom_path;  // --atom PATH, only with --new-files
  std::string site_url;   // --site-url URL, only with --atom: printable ASCII, http(s)://
  bool check = false;     // --check: read everything, report findings, write nothing
};

inline constexpr int kMaxNewFilesDays = 3650;

struct ParsedCommand {
  enum class Kind { kRun, kHelp, kVersion, kUsageError };
  Kind kind = Kind::kRun;
  CommandLine line;
  std::string error;  // for kUsageError: what was wrong, empty for too many arguments
};

// Reads argv[1] to argv[argc - 1].
ParsedCommand parse_command_line(int argc, const char* const* argv);

}  // namespace qx
