// Reading the configuration file.
#include "quilldex/setup/config.h"

#include <cerrno>
#include <cstdint>

#include "quilldex/fatal_error.h"
#include "textfile/words.h"

namespace qx {
namespace {

// The text of a piece in front of its line feed (all of it without one).
std::string before_newline(std::string_view piece) {
  return std::string(piece.substr(0, piece.find('\n')));
}

// Lines 7-9: an empty line or the end of the file leave the setting empty.
std::string optional_line(TextReader& in) {
  std::string_view piece = in.read_piece();
  if (piece.empty() || piece[0] == '\n') return "";
  return before_newline(piece);
}

}  // namespace

std::int16_t parse_range_number(std::string_view text) {
  // The low 16 bits of the value, as 32-bit arithmetic would give them.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(decimal_value(text) & 0xFFFF));
}

Config parse_config(TextReader& in) {
  Config c;
  // Lines 1-4. A line that is missing (the file ended) leaves its field empty.
  for (std::string* field : {&c.fmsfile, &c.dirfile, &c.listfile, &c.title}) {
    *field = before_newline(in.read_piece());
  }
  // Lines 5 and 6 are taken by character position: a setting, then the
  // character behind it, which is taken to be the line end and dropped.
  c.sorttype = in.read_char();
  in.read_char();
  c.revsort = in.read_char();
  in.read_char();
  c.headerfile = optional_line(in);
  c.footerfile = optional_line(in);
  c.archiver = optional_line(in);

  // Line 10: "lo,hi". The low end is the first comma-separated piece, leading
  // commas skipped; the high end is everything behind the comma ending it.
  std::string_view line = in.read_piece();
  if (line.empty() || line[0] == '\n') {
    c.rangelo = 0;
    c.rangehi = 32767;
    return c;
  }
  std::size_t start = line.find_first_not_of(',');
  if (start == std::string_view::npos) {
    c.rangelo = c.rangehi = 0;  // nothing but commas
    return c;
  }
  std::size_t comma = line.find(',', start);
  c.rangelo = parse_range_number(line.substr(start, comma - start));
  // No comma behind the first number: no high end is given; it is taken as
  // 0, the value an empty one ("10,") gives.
  c.rangehi = comma == std::string_view::npos ? 0 : parse_range_number(line.substr(comma + 1));
  return c;
}

Config read_config(const std::string& path) {
  TextReader in;
  return read_config(path, in);
}

Config read_config(const std::string& path, TextReader& in) {
  if (!in.open(path)) {
    int err = errno;
    throw FatalError{"Error opening config file", path, err};
  }
  Config c = parse_config(in);
  if (in.error() != 0) throw FatalError{"Error reading config file", path, in.error()};
  return c;
}

}  // namespace qx
