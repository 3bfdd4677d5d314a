// Reading the directory file and building the code list.
#include "quilldex/setup/dirfile.h"

#include <new>
#include <unordered_set>

#include "quilldex/fatal_error.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

// A tokeniser in the manner of strtok: delimiters in front of a token are
// skipped, the token ends at the next delimiter (which is consumed) or at
// the end of the text. next() is false when no token is left.
class Tokens {
 public:
  Tokens(std::string_view text, std::string_view delims) : text_(text), delims_(delims) {}
  bool next(std::string_view& tok) {
    std::size_t b = text_.find_first_not_of(delims_, pos_);
    if (b == std::string_view::npos) {
      pos_ = text_.size();
      return false;
    }
    std::size_t e = text_.find_first_of(delims_, b);
    if (e == std::string_view::npos) e = text_.size();
    tok = text_.substr(b, e - b);
    pos_ = e < text_.size() ? e + 1 : e;
    return true;
  }

 private:
  std::string_view text_;
  std::string_view delims_;
  std::size_t pos_ = 0;
};

}  // namespace

bool parse_dirline(std::string_view piece, Directory& out) {
  Tokens t(piece, "\"");
  std::string_view name, gap, codes, desc;
  if (!t.next(name) || !t.next(gap) || !t.next(codes)) return false;
  if (t.next(gap)) t.next(desc);
  // A description without its closing quote runs to the end of the piece;
  // its line end would break the heading box, so it is dropped.
  if (!desc.empty() && desc.back() == '\n') desc.remove_suffix(1);
  out.name = std::string(name);
  out.desc = std::string(desc);
  out.codes.clear();
  Tokens c(codes, ", ");
  std::string_view code;
  while (out.codes.size() < kMaxCodes && c.next(code)) {
    if (code == kEndCode) break;
    out.codes.emplace_back(code);
  }
  return true;
}

DirectoryList parse_dirfile(TextReader& in) {
  DirectoryList dirs;
  for (std::string_view piece = in.read_piece(); !piece.empty(); piece = in.read_piece()) {
    Directory d;
    if (!parse_dirline(piece, d)) continue;
    try {
      dirs.push_back(std::move(d));
    } catch (const std::bad_alloc&) {
      fail("Unable to create", dirs.empty() ? "dnode" : "dnode->dnext");
    }
  }
  return dirs;
}

DirectoryList read_dirfile(std::string_view path, StatusPanel& status) {
  status.reading_directory_file(path);
  TextReader in(64 * 1024);
  if (!in.open(path)) fail("Error opening category file", std::string(path));
  return parse_dirfile(in);
}

CodeList build_codes(const DirectoryList& dirs) {
  CodeList codes;
  std::unordered_set<std::string> known;
  for (const Directory& d : dirs) {
    for (std::size_t i = 0; i < d.codes.size() && i < kMaxCodes && d.codes[i] != kEndCode; ++i) {
      try {
        if (known.insert(d.codes[i]).second) codes.push_back(Code{d.codes[i]});
      } catch (const std::bad_alloc&) {
        fail("Unable to create", "cnode->cnext");
      }
    }
  }
  return codes;
}

}  // namespace qx
