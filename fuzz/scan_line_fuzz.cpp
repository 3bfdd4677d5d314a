// Fuzzes the scan's reading of one FMS line: the header words, the
// selection by first byte, entry number and list base name, and the file
// record filled from the name, size and date. Checked against the rules
// written out plainly here, and, for lines laid out exactly as the format
// has it, against the values the fields hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fms/fms_line.h"
#include "fuzz_check.h"
#include "quilldex/scan/scan.h"
#include "textfile/text_reader.h"

namespace {

// strtok over a copy: delimiters before a token skipped, the one ending it
// consumed; the delimiters may change from call to call.
struct Strtok {
  std::string s;
  std::size_t pos = 0;
  std::string next(const char* delims) {
    while (pos < s.size() && std::strchr(delims, s[pos]) && s[pos] != '\0') ++pos;
    std::size_t b = pos;
    while (pos < s.size() && !(std::strchr(delims, s[pos]) && s[pos] != '\0')) ++pos;
    std::string tok = s.substr(b, pos - b);
    if (pos < s.size()) ++pos;
    return tok;
  }
};

// atoi with the value kept to 64 bits, wrapping.
std::uint64_t atoi64(const std::string& t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  std::uint64_t v = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9')
    v = v * 10 + static_cast<unsigned>(t[i++] - '0');
  return neg ? ~v + 1 : v;
}

std::string padded(std::string s, std::size_t width, bool right) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// A line exactly as the format lays it out, from the fuzzer's choices.
struct Entry {
  std::string line;
  std::string name;  // as the record should hold it
  std::int32_t size = 0;
  std::int32_t date = 0;
  std::string code;
  int number = 0;  // of a numbered line
  bool numbered = false;
};

std::string name_chars(FuzzedDataProvider& p, std::size_t min, std::size_t max) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-!#$%&~";
  std::size_t n = p.ConsumeIntegralInRange<std::size_t>(min, max);
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += kChars[p.ConsumeIntegralInRange<std::size_t>(0, sizeof kChars - 2)];
  return s;
}

Entry well_formed(FuzzedDataProvider& p) {
  Entry e;
  bool numbered = e.numbered = p.ConsumeBool();
  std::string base = name_chars(p, 1, 8);
  if (!numbered && base[0] == '=') base[0] = 'A';
  std::string ext = name_chars(p, 0, 3);
  e.name = ext.empty() ? base : base + "." + ext;
  std::string field = (numbered ? "=" : "") + e.name;
  e.size = p.ConsumeIntegralInRange<std::int32_t>(0, 9999999);
  int mm = p.ConsumeIntegralInRange<int>(0, 99), dd = p.ConsumeIntegralInRange<int>(0, 99),
      yy = p.ConsumeIntegralInRange<int>(0, 99);
  e.date = yy * 10000 + mm * 100 + dd;
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", mm, dd, yy);
  std::string desc;
  if (numbered) {
    e.number = p.ConsumeIntegralInRange<int>(-40000, 40000);
    desc = " " + std::to_string(e.number) + " " + p.ConsumeRandomLengthString(20);
  } else {
    desc = p.ConsumeRandomLengthString(40);
  }
  for (char& c : desc)
    if (c == '\n' || c == '\r' || c == '\x1a') c = ' ';
  e.code = name_chars(p, 3, 3);
  e.line = padded(field, 13, false) + " " + padded(std::to_string(e.size), 7, true) + "  " + date +
           " " + desc + " " + e.code + "\n";
  return e;
}

void check_header(std::string_view line) {
  qx::fms::Header h = qx::fms::parse_header(line);
  if (!qx::fms::is_header(line)) {
    CHECK(!h.top && !h.chained && h.next_path.empty());
    return;
  }
  Strtok t{std::string(qx::fms::without_lf(line.substr(4)))};
  bool top = false, chained = false;
  std::string path;
  for (std::string w = t.next(" "); !w.empty(); w = t.next(" ")) {
    if (w.compare(0, 3, "CH(") == 0) {
      chained = true;
      path = w.substr(3, w.size() > 3 ? w.size() - 4 : 0);
    } else if (w == "TOP") {
      top = true;
    }
  }
  CHECK(h.top == top && h.chained == chained && h.next_path == path);
}

void check_selection(std::string_view line, const qx::scan_detail::Selector& sel) {
  std::string_view body, code;
  bool taken = sel.select(line, body, code);
  // The plain rule.
  bool want = false;
  std::string rest(line);
  if (!rest.empty() && rest[0] != ' ' && rest[0] != '\\' && rest[0] != '*') {
    if (rest[0] == '=') {
      std::int16_t n = qx::scan_detail::entry_number(line);
      want = sel.rangelo <= n && n <= sel.rangehi;
      rest.erase(0, 1);
    } else {
      want =
          (sel.base.empty() || rest.compare(0, sel.base.size(), sel.base) != 0) && sel.rangelo == 0;
    }
  }
  if (!rest.empty() && rest.back() == '\n') rest.pop_back();
  if (rest.size() < 3) want = false;
  CHECK(taken == want);
  if (!taken) return;
  CHECK(code.size() == 3 && std::string(code) == rest.substr(rest.size() - 3));
  CHECK(std::string(body) == rest.substr(0, rest.size() - 3));
  // Both views lie inside the line.
  CHECK(body.data() >= line.data() && body.data() + body.size() <= line.data() + line.size());
  CHECK(code.data() >= line.data() && code.data() + code.size() <= line.data() + line.size());

  qx::FileRecord r;
  std::memset(r.filename.data(), 'X', r.filename.size());
  qx::scan_detail::fill_record(body, r);
  CHECK(std::memchr(r.filename.data(), '\0', r.filename.size()) != nullptr);
  // The name: base and extension of the name field at blanks and dots.
  Strtok nt{std::string(body.substr(0, 13))};
  std::string base = nt.next(" ."), ext = nt.next(" .");
  std::string name = ext.empty() ? base : base + "." + ext;
  if (name.size() > 12) name.resize(12);
  name.resize(std::min(name.size(), name.find('\0')));  // a NUL ends the record's name
  CHECK(std::string(r.name()) == name);
  // Size and date: words after the name field.
  Strtok wt{std::string(body.size() > 13 ? body.substr(13) : std::string_view{})};
  std::string size = wt.next(" ");
  std::string mm = wt.next(" -"), dd = wt.next("-"), yy = wt.next(" ");
  CHECK(r.filesize == static_cast<std::int32_t>(static_cast<std::uint32_t>(atoi64(size))));
  std::string date = mm + dd + yy;
  std::uint64_t a = static_cast<std::uint64_t>(static_cast<std::int64_t>(atoi64(date)) / 100);
  std::uint64_t b = atoi64("0000" + (date.size() > 4 ? date.substr(4) : std::string()));
  CHECK(r.filedate == static_cast<std::int32_t>(static_cast<std::uint32_t>(a + 10000 * b)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider p(data, size);
  qx::scan_detail::Selector sel;
  int mode = p.ConsumeIntegralInRange<int>(0, 3);
  if (p.ConsumeBool()) {
    sel.rangelo = p.ConsumeIntegral<std::int16_t>();
    sel.rangehi = p.ConsumeIntegral<std::int16_t>();
  }
  sel.base = p.ConsumeRandomLengthString(9);

  if (mode == 0) {
    // A well-formed entry line: the record holds exactly its fields.
    Entry e = well_formed(p);
    check_header(e.line);
    check_selection(e.line, sel);
    qx::scan_detail::Selector all;  // default range, no base name
    std::string_view body, code;
    bool taken = all.select(e.line, body, code);
    if (e.numbered) {
      auto n16 = static_cast<std::int16_t>(static_cast<std::uint16_t>(e.number));
      CHECK(qx::scan_detail::entry_number(e.line) == n16);
      CHECK(taken == (n16 >= 0));
    } else {
      CHECK(taken);
    }
    if (!taken) return 0;
    CHECK(code == e.code);
    qx::FileRecord r;
    qx::scan_detail::fill_record(body, r);
    CHECK(r.name() == e.name && r.filesize == e.size && r.filedate == e.date);
    return 0;
  }

  // Arbitrary bytes, cut into pieces as the reader does.
  std::string text = p.ConsumeRemainingBytesAsString();
  qx::TextReader in(1 + text.size() % 97);
  in.open_memory(text);
  bool first = true;
  for (std::string_view piece = in.read_piece(); !piece.empty(); piece = in.read_piece()) {
    CHECK(piece.size() <= qx::TextReader::kPieceMax);
    if (first) check_header(piece);
    first = false;
    check_selection(piece, sel);
    std::int16_t n = qx::scan_detail::entry_number(piece);
    if (piece.size() <= 33) {
      CHECK(n == 0);
    } else {
      Strtok t{std::string(piece.substr(33))};
      CHECK(n == static_cast<std::int16_t>(static_cast<std::uint16_t>(atoi64(t.next(" ")))));
    }
    qx::FileRecord r;
    qx::scan_detail::fill_record(piece, r);  // any text at all, the LF and the code included
    CHECK(std::memchr(r.filename.data(), '\0', r.filename.size()) != nullptr);
  }
  return 0;
}
