// Following the FMS chain from the configured first file through the CH(
// words of the header lines into the table of the chain's files.
#pragma once

#include <cstdint>
#include <string_view>

#include "quilldex/records.h"

namespace qx {

// The chain's files and the length of each of its lines on disk.
struct ResolvedChain {
  FmsChain files;
  std::int16_t reclen = 0;
};

// The chain from start_path, at most 50 files; a chain that leads back to
// an earlier file goes on until the table is full. reclen is the length of
// the first file's first line (LF included) plus 1, its length on disk with
// CR LF. Throws FatalError "Unable to open FMS file" with the path of a
// file that cannot be opened or is not a regular file, "Unable to read FMS
// file" when its first line cannot be read. Only the first line of each
// file is read.
ResolvedChain resolve_chain(std::string_view start_path);

}  // namespace qx
