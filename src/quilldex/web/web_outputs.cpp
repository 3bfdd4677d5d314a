// Refusing and building the web renditions of the command line.
#include "quilldex/web/web_outputs.h"

#include <string>

#include "quilldex/processors.h"
#include "quilldex/web/html_page.h"
#include "quilldex/web/json_catalogue.h"
#include "quilldex/web/sink_thread.h"

namespace qx {

std::vector<std::unique_ptr<ListSink>> make_web_outputs(const CommandLine& command,
                                                        const DirectoryList& dirs) {
  std::vector<std::unique_ptr<ListSink>> sinks;
  if (!command.html_path.empty())
    sinks.push_back(std::make_unique<HtmlSink>(command.html_path, dirs));
  if (!command.json_path.empty()) sinks.push_back(std::make_unique<JsonSink>(command.json_path));
  if (sinks.empty()) return sinks;
  // They render and write on threads of their own while the walk goes on.
  std::vector<std::unique_ptr<ListSink>> threads;
  threads.push_back(std::make_unique<SinkThreads>(std::move(sinks), spare_processors() > 0));
  return threads;
}

}  // namespace qx
