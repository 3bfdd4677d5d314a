// The end of the list's walk for every output: each finishes its new file
// (written out, synced, closed), then all are put in place as one step.
// The renames happen with the terminating signals held back, so a signal
// that arrives during them is acted on after the last one and finds every
// output new; the master list is renamed last, so a rename that fails
// leaves the master list old and every other output whole (new, or old
// when its own rename failed or was not reached), and the failure names
// the output whose rename failed.
#pragma once

#include <span>

#include "quilldex/list/list_sink.h"

namespace qx {

// finish for every output, the master list first; then commit for each of
// the others in order and for the master list last, all on this thread
// with the terminating signals held back. Throws the first failure.
void finish_and_commit(ListSink& master, std::span<ListSink* const> others);

}  // namespace qx
