// What the run's outputs may not name, decided before anything is written:
// the master list may not be one of the run's inputs or temporary files;
// an output besides the list (outputs.h) may not be one of those, the
// list, its archive or another output. A temporary file is named in any
// letter case (list/output_refusal.h). A site's directory may not hold any
// of them. The run stops at the first such output; quilldex --check tells
// each of them.
#pragma once

#include <string>
#include <vector>

#include "quilldex/command_line.h"
#include "quilldex/records.h"

namespace qx {

struct RefusedOutput {
  const OutputRequest* asked = nullptr;  // null for the master list
  std::string path;                      // as written
  std::string what;                      // what it names: "FMS", "temporary", "master list", ...
  // Of a directory that is replaced whole (--site, site/site_directory.h):
  // the path of the file it holds, which would go with the old directory;
  // empty for an output that is the file itself.
  std::string held = {};
  // The run's message, "Output file is also the <what> file" or "Site
  // directory holds the <what> file", and its argument: the output's path,
  // or the file the directory holds.
  std::string message() const;
  const std::string& argument() const { return held.empty() ? path : held; }
  // How --check says it: "also the <what> file", or "a directory that
  // holds the <what> file <held>".
  std::string finding() const;
};

// Every output that names what it may not, the master list first, then the
// others in the order asked.
std::vector<RefusedOutput> refused_outputs(const std::string& config_path, const Config& config,
                                           const CodeList& codes, const FmsChain& chain,
                                           const CommandLine& command);

}  // namespace qx
