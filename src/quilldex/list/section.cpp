// Loading, counting and sorting a directory's section.
#include "quilldex/list/section.h"

#include <cerrno>
#include <new>
#include <span>
#include <string>

#include "quilldex/fatal_error.h"
#include "quilldex/scan/tempfile.h"
#include "quilldex/setup/dirfile.h"

namespace qx {

// Turns a directory's codes into one sorted section: each code's records pass through a single
// callback that checks them, then adds them to the items and both byte sums. The codes are views
// into d's strings, and the section keeps them, so d must outlive it.
std::vector<std::string_view> section_codes(const Directory& d) {
  std::vector<std::string_view> r;
  for (const std::string& c : d.codes) {
    if (r.size() == kMaxCodes || c == kEndCode) break;
    r.push_back(c);
  }
  return r;
}

Section load_section(const Directory& d, std::size_t chain_files, SortOrder order) {
  Section sec;
  try {
    sec.file_bytes.assign(chain_files, 0);
    for (std::string_view c : section_codes(d)) {
      const std::size_t n = load_tempfile(c, [&](std::span<const FileRecord> got) {
        for (const FileRecord& r : got) {
          // Checked before anything is added, since the file number indexes file_bytes below: with
          // a chain of 3, only 0 to 2 pass.
          if (r.place.file() >= chain_files || r.filename[kSortNameBytes] != '\0')
            throw FatalError{"Invalid record in tempfile", tempfile_name(c), EINVAL};
          sec.items.push_back(sort_item(r));
          sec.bytes += r.filesize;
          sec.file_bytes[r.place.file()] += r.filesize;
        }
      });
      sec.code_records.emplace_back(c, n);
    }
    // Sorted once after the last code, so records of different codes interleave.
    sort_section(sec.items, order);
  } catch (const std::bad_alloc&) {
    fail_no_memory("Unable to allocate", "tdata");
  }
  return sec;
}

}  // namespace qx
