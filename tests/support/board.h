// A synthetic bulletin board for tests and timing: a configuration file, a
// directory file and a chain of FMS files of one line length, with TOP and
// non-TOP files, numbered entries, upload and comment lines, entries that
// belong to no directory and a code listed by two directories. The same
// plan always gives the same bytes. Plain C++ (no test framework), so the
// timing tools can link it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::test {

struct BoardPlan {
  std::size_t entries = 2000;    // entry lines in the whole chain, all kinds
  std::size_t dirs = 8;          // directories of the directory file (at least 2)
  std::size_t files = 4;         // FMS files of the chain (1 to 50)
  std::size_t line_length = 78;  // characters of every line before CR LF (60 to 159)
  std::uint64_t seed = 1;
  char sorttype = 'A';  // line 5 of the configuration
  char revsort = 'N';   // line 6
  std::string list_name = "MASTER.TXT";
};

struct BoardSummary {
  std::vector<std::string> fms_files;  // in chain order
  std::vector<bool> top;               // per file: continuation lines below entries
  std::size_t entry_lines = 0;         // entry lines written, all kinds
  std::size_t listed = 0;              // entry lines that quilldex takes
  std::uint64_t fms_bytes = 0;         // all FMS files together
  int reclen = 0;                      // line_length + 2
};

// Writes QUILLDEX.CFG, QUILLDEX.DIR and the chain FILES1.FMS, FILES2.FMS,
// ... into dir (which must exist). The configuration names the files
// relative to dir, so quilldex runs with dir as its working directory.
// Throws std::runtime_error when a file cannot be written.
BoardSummary write_board(const BoardPlan& plan, const std::string& dir);

}  // namespace qx::test
