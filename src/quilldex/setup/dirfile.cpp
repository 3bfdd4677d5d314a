// Reading the directory file and building the code list.
#include "quilldex/setup/dirfile.h"

#include <cerrno>
#include <new>
#include <unordered_set>

#include "quilldex/fatal_error.h"
#include "textfile/text_reader.h"
#include "textfile/words.h"

namespace qx {

// Turns the text of the directory file into records, and those into the list of distinct codes.
// read_dirfile opens the file and hands the reader to parse_dirfile, which pulls pieces until an
// empty one and gives each to parse_dirline; that cuts the fields apart with split_dirline and the
// codes with split_codes. build_codes works on the finished list alone and needs no reader.
DirlineFields split_dirline(std::string_view piece) {
  DirlineFields f;
  Words t(piece);
  f.name = t.next('"');
  t.next('"');  // the blanks between the name's closing quote and the codes'
  f.codes = t.next('"');
  if (!t.next('"').empty()) f.desc = t.next('"');
  return f;
}

std::vector<std::string_view> split_codes(std::string_view codes) {
  std::vector<std::string_view> out;
  Words c(codes);
  for (std::string_view code; !(code = c.next(',', ' ')).empty() && code != kEndCode;)
    out.push_back(code);
  return out;
}

bool parse_dirline(std::string_view piece, Directory& out) {
  auto [name, codes, desc] = split_dirline(piece);
  // Checked before out is touched, so a refused piece leaves the caller's record as it was.
  if (codes.empty()) return false;
  // A description without its closing quote runs to the end of the piece;
  // its line end would break the heading box, so it is dropped.
  if (!desc.empty() && desc.back() == '\n') desc.remove_suffix(1);
  out.name = std::string(name);
  out.desc = std::string(desc);
  out.codes.clear();
  for (std::string_view code : split_codes(codes)) {
    if (out.codes.size() == kMaxCodes) break;
    out.codes.emplace_back(code);
  }
  return true;
}

DirectoryList parse_dirfile(TextReader& in) {
  DirectoryList dirs;
  // An empty line still arrives as its line end, so it is skipped by parse_dirline and does not
  // end the loop.
  for (std::string_view piece = in.read_piece(); !piece.empty(); piece = in.read_piece()) {
    Directory d;
    if (!parse_dirline(piece, d)) continue;
    try {
      dirs.push_back(std::move(d));
    } catch (const std::bad_alloc&) {
      fail_no_memory("Unable to create", dirs.empty() ? "dnode" : "dnode->dnext");
    }
  }
  return dirs;
}

DirectoryList read_dirfile(std::string_view path, StatusPanel& status) {
  status.reading_directory_file(path);
  TextReader in(64 * 1024);
  if (!in.open(path)) fail("Error opening category file", std::string(path));
  DirectoryList dirs = parse_dirfile(in);
  // The parse loop stops at an empty piece without asking why, so only this check tells a failed
  // read from the end of the text.
  if (in.error() != 0) {
    errno = in.error();
    fail("Error reading category file", std::string(path));
  }
  return dirs;
}

CodeList build_codes(const DirectoryList& dirs) {
  CodeList codes;
  std::unordered_set<std::string> known;
  for (const Directory& d : dirs) {
    // Lists from parse_dirline already keep both limits, but a Directory filled by other means may
    // not: {"Q", "###", "R"} adds only Q.
    for (std::size_t i = 0; i < d.codes.size() && i < kMaxCodes && d.codes[i] != kEndCode; ++i) {
      try {
        // The set only answers whether a code is new; the vector keeps the order, so {X, Y} then
        // {Y, Z, Z} gives X, Y, Z.
        if (known.insert(d.codes[i]).second) codes.push_back(Code{d.codes[i]});
      } catch (const std::bad_alloc&) {
        fail_no_memory("Unable to create", "cnode->cnext");
      }
    }
  }
  return codes;
}

}  // namespace qx
