// The web renditions that the command line asks for (--html PATH, --json
// PATH), as sinks of the list's walk.
#pragma once

#include <memory>
#include <vector>

#include "quilldex/command_line.h"
#include "quilldex/list/list_replacement.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/records.h"

namespace qx {

// The HTML page and the JSON catalogue asked for, their new files created;
// none when neither is asked for. They are run behind the walk with the
// other outputs (list/outputs_behind.h).
std::vector<std::unique_ptr<ListSink>> make_web_outputs(const CommandLine& command,
                                                        const DirectoryList& dirs);

}  // namespace qx
