// Building the web renditions of the command line.
#include "quilldex/web/web_outputs.h"

#include "quilldex/web/html_page.h"
#include "quilldex/web/json_catalogue.h"

namespace qx {

std::vector<std::unique_ptr<ListSink>> make_web_outputs(const CommandLine& command,
                                                        const DirectoryList& dirs) {
  std::vector<std::unique_ptr<ListSink>> sinks;
  if (!command.html_path.empty())
    sinks.push_back(std::make_unique<HtmlSink>(command.html_path, dirs));
  if (!command.json_path.empty()) sinks.push_back(std::make_unique<JsonSink>(command.json_path));
  return sinks;
}

}  // namespace qx
