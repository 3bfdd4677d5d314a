// Inputs of the fuzz targets that build several files from one buffer: the
// parts between 0x1E bytes (a byte rare in the files themselves).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qx::fuzz {

inline std::vector<std::string_view> split_fields(std::string_view bytes) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    std::size_t sep = bytes.find('\x1e', at);
    parts.push_back(bytes.substr(at, sep == std::string_view::npos ? sep : sep - at));
    if (sep == std::string_view::npos) break;
    at = sep + 1;
  }
  return parts;
}

}  // namespace qx::fuzz
