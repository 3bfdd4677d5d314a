// The directory file: one line per directory with three double-quoted
// fields (name, codes, description); the list of directories it gives, the
// list of the distinct codes and the lookup of a code's bucket number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quilldex/records.h"
#include "screen/panel.h"

namespace qx {

class TextReader;

inline constexpr std::size_t kMaxCodes = 10;  // codes kept per directory
inline constexpr std::string_view kEndCode = "###";
inline constexpr std::string_view kNoCode = "***";

// Parses one line piece as the text reader gives it (LF kept). False when the
// piece holds no name and codes field, such as an empty line; the directory
// is then left out. The codes stop at a code "###" and after ten.
bool parse_dirline(std::string_view piece, dnode& out);

// Every directory of the text, in file order. Running out of memory throws
// FatalError "Unable to create" with "dnode" or "dnode->dnext".
dnode_list parse_dirfile(TextReader& in);

// Shows "Reading directory file: " and the path on row 3 of the status
// window, then reads the file into dirs (replacing what it held). Throws
// FatalError "Error opening category file" when it cannot be opened, "Error
// reading category file" when a read of it fails.
void read_dirfile(std::string_view path, dnode_list& dirs, const panel& status);

// Appends every code not yet in codes, in order of first appearance
// (directories in file order, codes in line order; exact byte comparison).
// Returns the number of codes in the list.
std::size_t build_codes(const dnode_list& dirs, cnode_list& codes);

// The position of a code in the list, or -1 for "***" and for a code that
// is not listed.
int find_code(std::string_view code, const cnode_list& codes);

}  // namespace qx
