// The configuration file: ten lines read into Config by the DOS text rules.
//
// Layout: lines 1-4 the FMS file, directory file, list file and title;
// lines 5 and 6 one character each (sort type, reverse sort), read by
// position, not by line; lines 7-9 the header, footer and archiver paths
// (empty line: none); line 10 "lo,hi", the range of numbered entries
// (default 0 and 32767). Nothing is validated.
#pragma once

#include <string>
#include <string_view>

#include "quilldex/records.h"
#include "textfile/text_reader.h"

namespace qx {

// Reads the settings from an open reader (file or buffer).
Config parse_config(TextReader& in);

// A range number: blanks skipped, optional sign, decimal digits computed in
// 32 bits, of which the low 16 bits are the signed result; no digits give 0.
std::int16_t parse_range_number(std::string_view text);

// Opens and parses the file. Throws FatalError "Error opening config file"
// with the path when the file cannot be opened, "Error reading config file"
// when a read of it fails.
Config read_config(const std::string& path);
// The same through a reader of the caller's, left open after the file's
// last byte read (a check reads the lines again from the start).
Config read_config(const std::string& path, TextReader& in);

}  // namespace qx
