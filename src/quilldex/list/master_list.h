// The output phase: one walk over the sections of the list, one per
// directory (section.h), each block handed to every output, the master list
// first (list_sink.h), with progress in the status panel; then every output
// put in place, the temporary files erased and the directory lists
// released. The lines of the entries are read ahead of the walk, and the
// next section is loaded ahead of its turn, on worker threads where there
// are processors to spare (run_ahead.h, processors.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "quilldex/list/line_queue.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/records.h"
#include "quilldex/run_clock.h"
#include "quilldex/status_panel.h"

namespace qx {

inline constexpr int kProgressCells = 50;
inline constexpr std::size_t kReadBatch = 1024;  // entries whose lines one job reads

struct ListOptions {
  std::size_t line_budget = kDefaultLineBudget;  // bytes of output lines between flushes
  // Workers that load sections and read lines ahead of the walk, the
  // pool's share of the run's budget (processors.h); 0 for none
  // (everything on the list's thread).
  int read_threads = 0;
  std::size_t read_batch = kReadBatch;
  // The run's reading of the clock, for the banner's date line (the run
  // sets it; by default the start of 1980 in UTC).
  RunClock clock = clock_at(315532800, true);
};

// The 50-cell progress bar, all light shade (0xB0).
std::string empty_progress_bar();
// Before the record with index j >= 1 of count: cells 0 to p/2 of the bar
// turn full block (0xDB), p = j * 100 / count. Cells once full stay full.
// True when a cell changed.
bool advance_progress_bar(std::string& bar, std::int64_t j, std::int64_t count);

// Writes config.listfile: banner, header file, one section per directory,
// footer file, the catalogue's totals box; and hands the same blocks to the
// other outputs, in the same walk. Once every output has finished, all are
// put in place in one step, the master list last (output_commit.h); so a
// failure before that leaves every old output as it was. Expects a temporary file for every code of
// the directories and the chain's files open (chain.h). Deletes the temporary files of the codes
// and empties the catalogue's directory and code lists. Fails with "Unable to open output file" or,
// when the list could not be written whole, "Unable to write output file", and the path; as the
// temporary files and FMS files fail to be read (section.h,
// catalogue_files.h); or as an output fails. Before anything is put in
// place, the records listed must be those the scan counted: a mismatch
// (which only a fault could give) fails with "Unable to write output file"
// and the reason "entries differ from the totals".
void write_master_list(Catalogue& cat, const Config& config, StatusPanel& status,
                       const ListOptions& opts = {}, std::span<ListSink* const> others = {});

}  // namespace qx
