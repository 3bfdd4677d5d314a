// The outputs behind the walk, in SinksBehind.
#include "quilldex/web/web_outputs.h"

#include <algorithm>

#include "quilldex/processors.h"
#include "quilldex/web/sinks_behind.h"

namespace qx {

std::vector<std::unique_ptr<ListSink>> sinks_behind_walk(
    std::vector<std::unique_ptr<ListSink>> sinks) {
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
