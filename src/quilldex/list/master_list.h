// The output phase: one walk over the sections of the list, one per
// directory, its records loaded from the temporary files of the directory's
// codes and sorted in the configured order, each block handed to every
// output (the master list first, list_sink.h), with progress in the status
// panel; then every output put in place, the temporary files erased and the
// directory lists released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "quilldex/list/catalogue_lines.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/list/read_ahead.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"
#include "quilldex/run_clock.h"
#include "quilldex/status_panel.h"

namespace qx {

inline constexpr int kProgressCells = 50;

struct ListOptions {
  std::size_t line_budget = kDefaultLineBudget;  // bytes of output lines between flushes
  // Threads that read the catalogue lines ahead of the list (read_ahead.h):
  // -1 for default_read_threads(), 0 to read them on the list's own thread.
  int read_threads = -1;
  std::size_t read_batch = kReadAheadBatch;  // records per read-ahead job
  std::size_t read_chunk = kReadAheadChunk;  // records read in the order of the files at once
  std::size_t sort_run = kSortRun;           // keys of a section sorted in memory at once
  // The run's reading of the clock, for the banner's date line.
  RunClock clock = read_run_clock(std::getenv("SOURCE_DATE_EPOCH"));
};

// The 50-cell progress bar, all light shade (0xB0).
std::string empty_progress_bar();
// Before the record with index j >= 1 of count: cells 0 to p/2 of the bar
// turn full block (0xDB), p = j * 100 / count. Cells once full stay full.
// True when a cell changed.
bool advance_progress_bar(std::string& bar, std::int64_t j, std::int64_t count);

// Writes config.listfile: banner, header file, one section per directory,
// footer file, the catalogue's totals box; and hands the same blocks to the
// other outputs, in the same walk. Once every output has finished, each is
// committed, the master list first; so a failure before that leaves every
// old output as it was. Expects a temporary file for every code of the
// directories. Deletes the temporary files of the codes and empties the
// catalogue's directory and code lists. Fails with "Unable to open output
// file" or, when the list could not be written whole, "Unable to write
// output file", and the path; or as an output fails.
void write_master_list(Catalogue& cat, const Config& config, StatusPanel& status,
                       const ListOptions& opts = {}, std::span<ListSink* const> others = {});

}  // namespace qx
