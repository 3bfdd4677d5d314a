// Running outputs behind the list's walk: the walk hands its blocks over and
// goes on, while the outputs render and write them on workers of their own.
#pragma once

#include <memory>
#include <vector>

#include "quilldex/list/list_sink.h"

namespace qx {

// The sinks made into one sink that runs them behind the walk, a worker
// each where there are processors to spare; none when there are none.
std::vector<std::unique_ptr<ListSink>> sinks_behind_walk(
    std::vector<std::unique_ptr<ListSink>> sinks);

}  // namespace qx
