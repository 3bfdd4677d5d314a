// The processors a process may run on, from its affinity mask, and the
// budget of workers they give.
#include "quilldex/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace qx {

unsigned usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return std::max(1u, static_cast<unsigned>(CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

WorkerBudget worker_budget(unsigned processors) {
  const unsigned spare = processors > 1 ? processors - 1 : 0;
  return WorkerBudget{std::min(spare, kMaxPoolWorkers), spare > 0 ? kEveryOutput : 0};
}

}  // namespace qx
