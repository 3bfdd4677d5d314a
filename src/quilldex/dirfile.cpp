// Reading the directory file and building the code list.
#include "quilldex/dirfile.h"

#include <cerrno>
#include <new>
#include <unordered_set>

#include "quilldex/fatal.h"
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

bool parse_dirline(std::string_view piece, dnode& out) {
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

dnode_list parse_dirfile(TextReader& in) {
  dnode_list dirs;
  for (std::string_view piece = in.read_piece(); !piece.empty(); piece = in.read_piece()) {
    dnode d;
    if (!parse_dirline(piece, d)) continue;
    try {
      dirs.push_back(std::move(d));
    } catch (const std::bad_alloc&) {
      fail_no_memory("Unable to create", dirs.empty() ? "dnode" : "dnode->dnext");
    }
  }
  return dirs;
}

void read_dirfile(std::string_view path, dnode_list& dirs, const panel& status) {
  show_field(status, 16, 3, "Reading directory file: ", path);
  TextReader in(64 * 1024);
  if (!in.open(path)) fail("Error opening category file", std::string(path));
  dirs = parse_dirfile(in);
  if (in.error() != 0) {
    errno = in.error();
    fail("Error reading category file", std::string(path));
  }
}

std::size_t build_codes(const dnode_list& dirs, cnode_list& codes) {
  std::unordered_set<std::string> known;
  for (const cnode& c : codes) known.insert(c.code);
  for (const dnode& d : dirs) {
    for (std::size_t i = 0; i < d.codes.size() && i < kMaxCodes && d.codes[i] != kEndCode; ++i) {
      try {
        if (known.insert(d.codes[i]).second) codes.push_back(cnode{d.codes[i]});
      } catch (const std::bad_alloc&) {
        fail_no_memory("Unable to create", "cnode->cnext");
      }
    }
  }
  return codes.size();
}

int find_code(std::string_view code, const cnode_list& codes) {
  if (code == kNoCode) return -1;
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i].code == code) return static_cast<int>(i);
  return -1;
}

}  // namespace qx
