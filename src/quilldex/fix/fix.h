// quilldex --fix: the FMS files of a board's chain repaired where an editor
// made them wrong in ways that undo without a judgement (fms/line_repair.h),
// each file replaced whole with its old bytes kept in a backup beside it
// (file_rewrite.h), under the working directory's lock, so a nightly run
// and a fix never overlap. Lines that need a judgement are left as they
// are and listed.
#pragma once

#include <cstdio>
#include <string>

namespace qx {

// The fix of the chain that config_path names. Prints on out one line per
// repaired line and per line that needs a person, one line per file and a
// closing line; a failure on err, with the files repaired before it.
// Returns 0 when every file now has no line that needs a person, 1 when
// such lines remain, 2 when a file could not be read or written or was
// refused. A terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) is held
// back while a file is replaced; once that file is done the fix says what
// it repaired and the signal ends the process.
int run_fix(const std::string& config_path, std::FILE* out, std::FILE* err);

}  // namespace qx
