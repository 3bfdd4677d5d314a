// The bucket number of a directory code as the fuzz targets check it: its
// position in the code list, -1 for "***" and for a code not listed.
#pragma once

#include <cstddef>
#include <string_view>

#include "quilldex/records.h"
#include "quilldex/setup/dirfile.h"

namespace qx::fuzz {

inline int find_code(std::string_view code, const CodeList& codes) {
  if (code == kNoCode) return -1;
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i].code == code) return static_cast<int>(i);
  return -1;
}

}  // namespace qx::fuzz
