// The outputs besides the master list, run behind the list's walk: each
// block the walk hands over is copied once into a batch shared by all of
// them, and each batch goes, in order, into an ordered queue of each output
// (ordered_queue.h), whose consumer replays it to that output alone. So an
// output has its blocks in order and never two at once, and keeps its own
// pace up to a few batches behind the walk, which waits once an output's
// queue is full; a batch is filled again once every output has replayed
// it, so a few batches are all the memory however large the catalogue.
// The first outputs, as many as the budget's `behind`, have a thread
// of their own; the others are replayed on the walk's thread as each batch
// is handed over.
//
// Each output begins in its first batch and finishes (its sync) after the
// totals, on the thread that replays it. An output's failure reaches the
// walk at the next hand-over to it, or at finish: every output then
// replays what it was given, and the failure of the earliest batch (of the
// first such output in their order) is thrown, and thrown again by every
// later call. The wrapper's commit commits each output in order, on the
// caller's thread once all have finished, then lets go of each on the
// thread that replayed it, so what an output lets go of (the old file its
// commit replaced, whose blocks are freed as it closes) goes while the run
// does the rest.
#pragma once

#include <memory>
#include <vector>

#include "quilldex/list/list_sink.h"
#include "quilldex/processors.h"

namespace qx {

// The one sink that runs sinks behind the walk; none when sinks is empty.
std::unique_ptr<ListSink> behind_the_walk(std::vector<std::unique_ptr<ListSink>> sinks,
                                          const WorkerBudget& budget);

}  // namespace qx
