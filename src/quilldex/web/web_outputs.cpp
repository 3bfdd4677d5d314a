// Refusing and building the web renditions of the command line.
#include "quilldex/web/web_outputs.h"

#include <string>

#include "quilldex/processors.h"
#include "quilldex/web/html_page.h"
#include "quilldex/web/json_catalogue.h"
#include "quilldex/web/sink_thread.h"

namespace qx {

void refuse_web_outputs(const CommandLine& command, const std::vector<NamedInput>& named) {
  const NamedInput html{"HTML", command.html_path}, json{"JSON", command.json_path};
  const NamedInput new_files{"new-files list", command.new_files_path};
  auto refuse = [&](const NamedInput& self, const NamedInput& other, const NamedInput& third) {
    if (self.second.empty()) return;
    std::vector<NamedInput> files = named;
    files.push_back(other);
    files.push_back(third);
    refuse_output_among(self.second, files);
  };
  refuse(html, json, new_files);
  refuse(json, html, new_files);
}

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
