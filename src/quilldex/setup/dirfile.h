// The directory file: one line per directory with three double-quoted
// fields (name, codes, description); the list of directories it gives, the
// list of the distinct codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/records.h"
#include "quilldex/status_panel.h"

namespace qx {

class TextReader;

inline constexpr std::size_t kMaxCodes = 10;  // codes kept per directory
inline constexpr std::string_view kEndCode = "###";
inline constexpr std::string_view kNoCode = "***";

// The three fields of a line piece, split at double quotes only (runs of
// quotes count as one): the name, the codes text and the description, which
// without its closing quote runs to the end of the piece, LF included.
struct DirlineFields {
  std::string_view name, codes, desc;
};
DirlineFields split_dirline(std::string_view piece);

// Every code of a codes text (separated by commas, blanks or both), up to a
// code "###", however many there are.
std::vector<std::string_view> split_codes(std::string_view codes);

// Parses one line piece as the text reader gives it (LF kept). False when the
// piece holds no name and codes field, such as an empty line; the directory
// is then left out. The codes stop at a code "###" and after ten.
bool parse_dirline(std::string_view piece, Directory& out);

// Every directory of the text, in file order. Running out of memory throws
// FatalError "Unable to create" with "dnode" or "dnode->dnext".
DirectoryList parse_dirfile(TextReader& in);

// Shows that the file is being read in the status panel, then reads it.
// Throws FatalError "Error opening category file" when it cannot be opened,
// "Error reading category file" when a read of it fails.
DirectoryList read_dirfile(std::string_view path, StatusPanel& status);

// Every distinct code of the directories, in order of first appearance
// (directories in file order, codes in line order; exact byte comparison).
CodeList build_codes(const DirectoryList& dirs);

}  // namespace qx
