// Finishing the outputs and putting them in place in one step.
#include "quilldex/list/output_commit.h"

#include "console/termination.h"

namespace qx {

void finish_and_commit(ListSink& master, std::span<ListSink* const> others) {
  master.finish();
  for (ListSink* s : others) s->finish();
  TerminationHeld held;
  for (ListSink* s : others) s->commit();
  master.commit();
}

}  // namespace qx
