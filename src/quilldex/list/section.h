// A directory's section of the list made ready: the records of its codes
// loaded from their temporary files (the codes in the directory's order,
// each file's records in file order), counted, summed and sorted into the
// list's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"

namespace qx {

struct Section {
  std::vector<SortItem> items;  // in the list's order
  std::int64_t bytes = 0;       // the sum of the records' sizes
  // The sum of the sizes of its records in each file of the chain: what the
  // entry lines read back must add up to.
  std::vector<std::int64_t> file_bytes;
  // The codes it loaded and the records each held, for the check that the
  // list holds every record the scan wrote.
  std::vector<std::pair<std::string_view, std::size_t>> code_records;
};

// The codes of a directory, up to ten, ending at a "###".
std::vector<std::string_view> section_codes(const Directory& d);

// Loads and sorts a directory's section. Fails as load_tempfile does; with
// "Invalid record in tempfile" and the name for a record that names no
// file of the chain or a name longer than 12 bytes (a file the scan did
// not write); with "Unable to allocate" "tdata" when no memory is left.
Section load_section(const Directory& d, std::size_t chain_files, SortOrder order);

}  // namespace qx
