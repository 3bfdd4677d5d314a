// One run of quilldex: the screen set up, then the phases in their fixed
// order, each handing the next what it built (the configuration, then the
// catalogue), and the one place where a failure of any phase is reported.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quilldex/command_line.h"
#include "quilldex/list/master_list.h"
#include "quilldex/processors.h"
#include "quilldex/records.h"
#include "quilldex/scan/scan.h"

namespace qx {

class Screen;

struct RunOptions {
  // The outputs asked for on the command line besides the master list.
  CommandLine command;
  // The worker threads of the run; empty: from the processors the process
  // may use (worker_budget). The scan's and the list's thread counts are
  // taken from it.
  std::optional<WorkerBudget> workers;
  ScanOptions scan;
  ListOptions list;
  // Called between the scan and the list, when the temporary files hold
  // every taken record (checks of the run look at them there).
  std::function<void(const Config&, const Catalogue&)> after_scan;
};

// The phases on the screen: panels, configuration and settings line,
// directory file and codes, temporary files, chain, scan, list, and the
// archiver when one is configured; then the screen cleared and the cursor
// shown. A failure leaves as FatalError (or std::bad_alloc) with the
// screen as it stood.
void run_phases(const std::string& config_path, Screen& screen, const RunOptions& opts = {});

// run_phases, with a failure reported through fatal_error in the window
// that was current. Returns the exit status: 0 after a normal run, 1 after
// a failure.
int run(const std::string& config_path, Screen& screen, const RunOptions& opts = {});

}  // namespace qx
