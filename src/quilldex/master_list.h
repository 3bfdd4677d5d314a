// The output phase: the master list written section by section, one per
// directory, its records loaded from the temporary files of the directory's
// codes and sorted in the configured order, with progress in the status
// panel; then the temporary files erased and the directory lists released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quilldex/catalogue_lines.h"
#include "quilldex/read_ahead.h"
#include "quilldex/records.h"
#include "quilldex/sort_order.h"
#include "screen/panel.h"

namespace qx {

inline constexpr int kProgressCells = 50;

struct ListOptions {
  std::size_t line_budget = kDefaultLineBudget;  // bytes of output lines held before a flush
  // Open, seek and close the FMS file for every record instead of keeping
  // the chain's files open; the list is the same either way.
  bool reopen_per_record = false;
  // Threads that read the catalogue lines ahead of the list (read_ahead.h):
  // -1 for default_read_threads(), 0 to read them on the list's own thread.
  int read_threads = -1;
  std::size_t read_batch = kReadAheadBatch;  // records per read-ahead job
  std::size_t read_chunk = kReadAheadChunk;  // records read in the order of the files at once
};

// Pointers to a section's records in the order of cmp, as sorted_pointers
// gives them (records that compare equal in either order), sorted by keys
// made once per record for the four comparators of sort_order.h.
std::vector<const filerec*> section_order(const std::vector<filerec>& recs, filerec_cmp cmp);

// The 50-cell progress bar, all light shade (0xB0).
std::string empty_progress_bar();
// Before the record with index j >= 1 of count: cells 0 to p/2 of the bar
// turn full block (0xDB), p = j * 100 / count. Cells once full stay full.
// True when a cell changed.
bool advance_progress_bar(std::string& bar, std::int64_t j, std::int64_t count);

// Writes config.listfile: banner, header file, one section per directory,
// footer file, totals box. Expects the status panel's interior as the
// current window and a temporary file for every code of the directories.
// Deletes the temporary files of codes and empties dirs and codes. Fails
// with "Unable to open output file" or, when the list could not be written
// whole, "Unable to write output file", and the path.
void write_master_list(dnode_list& dirs, cnode_list& codes, const cfg& config, int reclen,
                       std::int64_t total_files, std::int64_t total_bytes, const fmstab& tab,
                       const panel& status, const ListOptions& opts = {});

}  // namespace qx
