// The processors a process may run on, from its affinity mask.
#include "quilldex/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace qx {

unsigned spare_processors() {
  cpu_set_t set;
  unsigned cpus = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    cpus = static_cast<unsigned>(CPU_COUNT(&set));
  else
    cpus = std::max(1u, std::thread::hardware_concurrency());
  return cpus - 1;
}

}  // namespace qx
