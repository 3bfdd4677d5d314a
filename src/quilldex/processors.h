// The run's one budget of worker threads, decided once from the processors
// the process may run on and handed to every place that starts workers: the
// pools of independent jobs (the scan's blocks; the list's section loads
// and batches of entry lines) and the outputs that run behind the list's
// walk. The scan and the list never run at once, so each pool may have the
// whole of its share; the walk's own thread is the processor left over.
#pragma once

#include <limits>

namespace qx {

// A pool gains little past four workers: the walk that takes its results
// is the bound by then.
inline constexpr unsigned kMaxPoolWorkers = 4;

// More outputs than there are.
inline constexpr unsigned kEveryOutput = std::numeric_limits<unsigned>::max();

struct WorkerBudget {
  unsigned pool = 0;  // workers of a pool of independent jobs
  // The outputs behind the walk, the first ones in their order, that get a
  // thread of their own; the others run on the walk's thread.
  unsigned behind = 0;
};

// The processors of the process's affinity mask (or, where that cannot be
// read, of the machine); at least 1.
unsigned usable_processors();

// The budget for that many processors: none at all on one processor,
// where everything runs on the run's own thread; else one pool worker for
// each processor beyond the first, at most kMaxPoolWorkers, and a thread
// for every output behind the walk. An output's thread keeps the walk,
// the run's one critical path, from waiting on that output's rendering
// whenever a processor has time for it, which pays from two processors on
// even with three outputs.
WorkerBudget worker_budget(unsigned processors);

}  // namespace qx
