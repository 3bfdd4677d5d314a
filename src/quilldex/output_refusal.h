// What the run's outputs may not name, decided before anything is written:
// the master list may not be one of the run's inputs or temporary files;
// an output besides the list (--html, --json, --new-files) may not be one
// of those, the list, its archive or another output. The run stops at the
// first such output; quilldex --check tells each of them.
#pragma once

#include <string>
#include <vector>

#include "quilldex/command_line.h"
#include "quilldex/records.h"

namespace qx {

struct RefusedOutput {
  std::string option;   // "--html", "--json", "--new-files"; empty for the master list
  std::string path;     // as written
  std::string message;  // "Output file is also the <what> file"
};

// Every output that names what it may not, the master list first, then the
// others in the order above.
std::vector<RefusedOutput> refused_outputs(const std::string& config_path, const Config& config,
                                           const CodeList& codes, const FmsChain& chain,
                                           const CommandLine& command);

}  // namespace qx
