// Walks of the list as an output sees them, for the tests of the outputs'
// own counts: one whole walk over a code that two directories list, and
// walks with one fault each, as an output would see them if blocks were
// lost or doubled on their way to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "quilldex/list/list_sink.h"
#include "quilldex/records.h"

namespace qx::test {

// The directories of the walks: GAMES and UTILS share the code GAM.
const DirectoryList& walk_dirs();

// Begin, three sections (an entry of GAMES listed again under UTILS) and
// the totals, which count that entry once: 4 files, 42 bytes.
void whole_walk(ListSink& sink);

struct FaultyWalk {
  std::string what;
  std::function<void(ListSink&)> walk;
};
std::vector<FaultyWalk> faulty_walks();

}  // namespace qx::test
