// The run's one budget of worker threads, decided once from the processors
// the process may run on and handed to every place that starts workers: the
// pools of independent jobs (the scan's blocks; the list's section loads
// and batches of entry lines) and the outputs that run behind the list's
// walk. The scan and the list never run at once, so each pool may have the
// whole of its share; the walk's own thread is the processor left over.
#pragma once

namespace qx {

// A pool gains little past four workers: the walk that takes its results
// is the bound by then.
inline constexpr unsigned kMaxPoolWorkers = 4;

struct WorkerBudget {
  unsigned pool = 0;    // workers of a pool of independent jobs
  unsigned behind = 0;  // outputs behind the walk that get a thread of their own
};

// The processors of the process's affinity mask (or, where that cannot be
// read, of the machine); at least 1.
unsigned usable_processors();

// The budget for that many processors: one worker for each beyond the
// first, the pool at most kMaxPoolWorkers; none at all on one processor,
// where every job runs on the run's own thread.
WorkerBudget worker_budget(unsigned processors);

}  // namespace qx
