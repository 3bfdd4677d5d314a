// Building the site's outputs of the command line.
#include "quilldex/site/site_outputs.h"

#include <algorithm>

#include "quilldex/processors.h"
#include "quilldex/site/atom_feed.h"
#include "quilldex/site/site_sink.h"
#include "quilldex/web/sinks_behind.h"

namespace qx {

// Collects a sink for each output whose path is set, the site before the feed. With none set the
// empty list goes back. Otherwise one SinksBehind takes them all over, its worker count being what
// spare_processors gives, capped at the number of sinks.
std::vector<std::unique_ptr<ListSink>> make_site_outputs(const CommandLine& command) {
  std::vector<std::unique_ptr<ListSink>> sinks;
  if (!command.site_dir.empty()) sinks.push_back(std::make_unique<SiteSink>(command.site_dir));
  if (!command.atom_path.empty())
    sinks.push_back(
        std::make_unique<AtomSink>(command.atom_path, command.new_files_days, command.site_url));
  if (sinks.empty()) return sinks;
  const auto workers =
      static_cast<unsigned>(std::min<std::size_t>(spare_processors(), sinks.size()));
  std::vector<std::unique_ptr<ListSink>> behind;
  behind.push_back(std::make_unique<SinksBehind>(std::move(sinks), workers));
  return behind;
}

}  // namespace qx
