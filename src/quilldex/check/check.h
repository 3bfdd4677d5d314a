// quilldex --check: the configuration, the directory file and the whole FMS
// chain read as a run reads them, and every mistake in them that would give
// a wrong list (or a failed run) reported as a finding that names the file,
// the line and what to do. Nothing is written: no temporary file, no list,
// no lock. The findings come from pure functions over what the readers give;
// run_check is the reading edge and prints them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/command_line.h"
#include "quilldex/records.h"
#include "textfile/dos_path.h"
#include "textfile/text_reader.h"

namespace qx {

struct Finding {
  std::string file;       // as the operator wrote it, or an option and its path
  std::int64_t line = 0;  // 1 for the first line (piece) of the file; 0 for an option
  std::string text;       // what is wrong; what to do
};
using Findings = std::vector<Finding>;

// The finding on line 1 of any file that begins with a byte-order mark.
inline constexpr std::string_view kMarkFinding =
    "begins with a byte-order mark (EF BB BF), which DOS programs take for text; save the "
    "file without it (as \"UTF-8 without BOM\" or ANSI)";

// "FILE line N: TEXT", or "OPTION PATH: TEXT"
std::string format_finding(const Finding& f);

// The configuration's lines as they are read (config holds what
// parse_config made of them): a byte-order mark, a line 5 or 6 that is not
// one character (and where the settings after it are then read from), a
// line 10 that is not "low,high". range_as_written is false when the
// number range is not what line 10 says (a wrong line 10, or one of lines
// 5 and 6 that moves it).
// settings_moved: lines 5 and 6 take other than one line each, so the
// settings of lines 7 to 10 come from other lines.
struct ConfigCheck {
  Findings findings;
  bool range_as_written = true;
  bool settings_moved = false;
};
ConfigCheck check_config(std::string_view path, TextReader& in, const Config& config);

// The directory file line by line: a byte-order mark, an odd number of
// quotes, no codes field, more than ten codes, a name over 8 characters, a
// code of other than 3. Returns its findings; dirs gets the directories as
// parse_dirfile gives them.
Findings check_dirfile(std::string_view path, TextReader& in, DirectoryList& dirs);

// The FMS files of a chain, each read whole: a byte-order mark; lines of
// another length than most lines of the chain have; tabs; UTF-8 text; lines
// that are neither entries nor continuation lines; continuation lines that
// belong to no entry, which the list leaves out; and over the whole chain
// the entries that the run leaves out or lists twice (a code of no
// directory, the same name in two directories), and a chain that leads
// back to an earlier file. The entries that the number range leaves out
// are findings only when the range is not as written (check_config): a
// range as written selects entries by design. Every count and table grows
// with the lines and entries read, nothing with their product.
class CatalogueCheck {
 public:
  CatalogueCheck(std::string_view config_path, const Config& config, const DirectoryList& dirs,
                 const CodeList& codes, bool range_as_written);
  ~CatalogueCheck();
  CatalogueCheck(const CatalogueCheck&) = delete;
  CatalogueCheck& operator=(const CatalogueCheck&) = delete;

  // Reads the files (open, as resolve_chain leaves them), in chain order
  // and each once; blocks of them are parsed ahead on a pool of workers
  // (the budget's pool share, as the scan takes). Throws FatalError
  // "Unable to read FMS file" and the path when bytes of one cannot be
  // read.
  void add_files(const FmsChain& files, unsigned workers = 0);
  // A file that stands again in the chain, named by the CH( word of the
  // file added last; it is not read again.
  void add_loop(std::string_view path);
  // The findings of every file, then those over the whole chain.
  Findings finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The files and programs the configuration names: a drive letter that no
// QUILLDEX_DRIVE_<L> maps, an archiver (line 9's first word) that is not
// found or is one of Debian's whose archive the run cannot find, a list
// file whose directory is not writable; the header, footer and archiver
// only when settings_moved is false (they are not the lines' own then).
// Beside the findings, the program that line 9 runs as the report tells it
// after them ("line 9 of QUILLDEX.CFG runs /usr/libexec/quilldex/pkzip,
// the adapter installed with quilldex for PKZIP"), empty when line 9 is
// empty, not the line's own, or its program is named by a finding. Looks
// at the file system and PATH; writes nothing.
struct PlacesCheck {
  Findings findings;
  std::string archiver_note;
};
PlacesCheck check_places(std::string_view config_path, const Config& config, const EnvLookup& env,
                         bool settings_moved = false);

// The header or footer file of configuration line `line`: a finding when it
// cannot be opened (in is then closed) or begins with a byte-order mark.
Findings check_text_file(std::string_view config_path, int line, std::string_view path,
                         TextReader& in);

// The whole check on the command's configuration: the outputs the run
// would refuse (output_refusal.h), then the findings sorted by file
// (configuration, directory file, the chain in order, header, footer) and
// line, one a line on out, or "no findings". Returns 0 when clean, 1 with
// findings, 2 when a file that must be read cannot be (said on err, after
// the findings so far).
int run_check(const CommandLine& command, std::FILE* out, std::FILE* err);

}  // namespace qx
