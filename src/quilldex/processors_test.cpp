// The run's worker budget for a number of processors, and the processors
// of this process as its affinity mask has them.
#include "quilldex/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace qx {
namespace {

TEST(WorkerBudget, OnePerProcessorBeyondTheFirstAndEveryOutputThreaded) {
  struct Case {
    unsigned processors, pool, behind;
  };
  const Case cases[] = {{0, 0, 0},
                        {1, 0, 0},
                        {2, 1, kEveryOutput},
                        {4, 3, kEveryOutput},
                        {5, 4, kEveryOutput},
                        {64, kMaxPoolWorkers, kEveryOutput}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processors);
    const WorkerBudget b = worker_budget(c.processors);
    EXPECT_EQ(b.pool, c.pool);
    EXPECT_EQ(b.behind, c.behind);
  }
}

TEST(WorkerBudget, TheProcessorsOfTheAffinityMask) {
  cpu_set_t mine;
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(usable_processors(), static_cast<unsigned>(CPU_COUNT(&mine)));
  // One processor allowed: one counted, whichever it is.
  int first = 0;
  while (!CPU_ISSET(first, &mine)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned counted = usable_processors();
  ASSERT_EQ(::sched_setaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(counted, 1u);
}

}  // namespace
}  // namespace qx
