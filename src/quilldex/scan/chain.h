// Following the FMS chain from the configured first file through the CH(
// words of the header lines into the table of the chain's files, each file
// opened (and held for the run) as it is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quilldex/records.h"

namespace qx {

// Bytes read for a file's first line: a line holds at most 160 characters,
// with room to spare for the CRs among them, which are dropped.
inline constexpr std::size_t kFirstLineBytes = 4096;

// The chain's files and the length of each of its lines on disk.
struct ResolvedChain {
  FmsChain files;
  std::int16_t reclen = 0;
};

// The chain from start_path, at most 50 files; a chain that leads back to
// an earlier file goes on until the table is full. reclen is the length of
// the first file's first line (LF included) plus 1, its length on disk with
// CR LF. Throws FatalError "Unable to open FMS file" with the path of a
// file that cannot be opened or is not a regular file (for a file named by
// a CH( word, the reason says which file's header names it: "No such file
// or directory (/srv/dosboard/BBS/FILES2.FMS, named by CH( in
// C:\BBS\FILES1.FMS)", "Invalid argument (named by CH( in FILES1.FMS)"),
// "Unable to read FMS file" when its first line
// cannot be read. Only the first line of each file is read.
ResolvedChain resolve_chain(std::string_view start_path);

// Opens the chain file f, unless it is open, and sets its line length from
// its first line (after a byte-order mark); returns that line. Throws
// FatalError "Unable to open FMS file" or "Unable to read FMS file" and the
// path, with the errno of the call that failed.
std::string open_fms_file(FmsFile& f);

// The reason of a read that found an FMS file other than the scan saw it.
inline constexpr char kChangedDuringRun[] = "file changed during the run";

// Throws FatalError "Unable to read FMS file" and f's path, with err (an
// errno, or 0 for a file changed during the run, said as the reason).
[[noreturn]] void fail_fms_read(const FmsFile& f, int err);

}  // namespace qx
