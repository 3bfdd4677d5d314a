// The outputs of the site that the command line asks for (--site DIR,
// --atom PATH with --site-url URL), as sinks of the list's walk.
#pragma once

#include <memory>
#include <vector>

#include "quilldex/command_line.h"
#include "quilldex/list/list_sink.h"

namespace qx {

// The site and the feed asked for, their new files created, as one sink
// that renders and writes them behind the walk; none when neither is.
std::vector<std::unique_ptr<ListSink>> make_site_outputs(const CommandLine& command);

}  // namespace qx
