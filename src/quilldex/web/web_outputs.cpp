// Refusing and building the web renditions of the command line.
#include "quilldex/web/web_outputs.h"

#include <algorithm>
#include <string>

#include "quilldex/processors.h"
#include "quilldex/web/html_page.h"
#include "quilldex/web/json_catalogue.h"
#include "quilldex/web/sinks_behind.h"

namespace qx {

std::vector<std::unique_ptr<ListSink>> make_web_outputs(const CommandLine& command,
                                                        const DirectoryList& dirs) {
  std::vector<std::unique_ptr<ListSink>> sinks;
  if (!command.html_path.empty())
    sinks.push_back(std::make_unique<HtmlSink>(command.html_path, dirs));
  if (!command.json_path.empty()) sinks.push_back(std::make_unique<JsonSink>(command.json_path));
  if (sinks.empty()) return sinks;
  // They render and write behind the walk, a worker each where there are
  // processors to spare.
  const auto workers =
      static_cast<unsigned>(std::min<std::size_t>(spare_processors(), sinks.size()));
  std::vector<std::unique_ptr<ListSink>> behind;
  behind.push_back(std::make_unique<SinksBehind>(std::move(sinks), workers));
  return behind;
}

}  // namespace qx
