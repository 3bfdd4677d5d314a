// Fuzzes the checker's examination of FMS lines against the rules written
// out plainly, byte by byte (the checker itself works on bit masks), and its
// pass over a whole file: one report per bad piece, numbered in order, and
// the whole program on the file: banner, reports, verdict, exit status.
// Half the inputs are taken as edits of a file of fixed-length lines.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fms/entry_check.h"
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "quillvet/quillvet.h"
#include "textfile/text_reader.h"

namespace {

using qx::fuzz::temp_path;

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The byte at offset i, or -1 where the piece has ended.
int at(std::string_view p, std::size_t i) {
  return i < p.size() ? static_cast<unsigned char>(p[i]) : -1;
}

// The rules' own flags, turned into the checker's bits at the end.
struct Flags {
  bool length = false, name = false, size = false, date = false, extraneous = false;
};

qx::fms::LineFlags bits(const Flags& f) {
  using namespace qx::fms;
  return (f.length ? kLengthFlag : 0) | (f.name ? kNameFlag : 0) | (f.size ? kSizeFlag : 0) |
         (f.date ? kDateFlag : 0) | (f.extraneous ? kExtraneousFlag : 0);
}

qx::fms::LineFlags reference(std::string_view p, std::size_t ref) {
  Flags f;
  f.length = p.size() != ref;
  if (!p.empty() && (p[0] == '\\' || p[0] == ' ' || p[0] == '*')) return bits(f);

  for (std::size_t i : {21, 22, 31})
    if (at(p, i) != ' ') f.extraneous = true;

  // Name field: strtok over the first 13 bytes, " ." twice, then " ".
  std::string copy(p.substr(0, 13));
  std::size_t pos = 0;
  auto token = [&](const char* delims) {
    auto delim = [&](char c) { return std::strchr(delims, c) != nullptr && c != '\0'; };
    while (pos < copy.size() && delim(copy[pos])) ++pos;
    std::size_t b = pos;
    while (pos < copy.size() && !delim(copy[pos])) ++pos;
    std::string t = copy.substr(b, pos - b);
    if (pos < copy.size()) ++pos;
    return t;
  };
  std::string base = token(" ."), ext = token(" ."), third = token(" ");
  if (base.size() > 9 || (base.size() == 9 && base[0] != '=')) f.name = true;
  if (ext.size() > 3) f.name = true;
  if (!third.empty()) f.extraneous = true;

  // Size field: at most six leading blanks, then digits to its end.
  std::size_t end = p.size() < 21 ? p.size() : 21;
  std::size_t i = 14;
  for (int blanks = 0; i < end && p[i] == ' ' && blanks < 6; ++i, ++blanks) {
  }
  for (; i < end; ++i)
    if (!is_digit(at(p, i))) f.size = true;

  // Date field.
  for (std::size_t k : {23, 24, 26, 27, 29, 30})
    if (!is_digit(at(p, k))) f.date = true;
  if (at(p, 25) != '-' || at(p, 28) != '-') f.date = true;
  return bits(f);
}

}  // namespace

// A file of many lines of one length, clean but for the edits that the
// input spells out: width, line count and line end from its first bytes,
// then (offset, byte) pairs, so that runs of clean lines and the faults
// among them are met often.
std::string fixed_length_file(const std::uint8_t* data, std::size_t size) {
  std::size_t width = 33 + data[0] % 128;
  std::size_t count = 1 + data[1];
  std::string end = data[2] & 1 ? "\n" : "\r\n";
  std::string line = "GAMES12.ZIP       345  01-15-93 Assorted card games";
  line.resize(width, ' ');
  std::string comment = line;
  comment[0] = '*';
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.append(i % 5 == 4 ? comment : line).append(end);
  for (std::size_t i = 3; i + 2 < size; i += 3) {
    std::size_t at = (data[i] | std::size_t{data[i + 1]} << 8) % bytes.size();
    bytes[at] = static_cast<char>(data[i + 2]);
  }
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t ref = data[0] % 170;
  std::size_t buffer = 1 + data[1] % 128;
  std::string generated;
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  if (data[1] & 0x80 && size >= 5) {
    generated = fixed_length_file(data + 2, size - 2);
    bytes = generated;
    buffer = 161 + data[1] % 64 * 97;
  }

  // Every piece of the input, and the input itself taken as one line.
  CHECK(qx::fms::check_line(bytes.substr(0, 200), ref) == reference(bytes.substr(0, 200), ref));
  qx::TextReader in(buffer);
  in.open_memory(bytes);
  std::string_view first_piece = in.read_piece();
  const std::size_t first = first_piece.size();
  const bool first_has_lf = !first_piece.empty() && first_piece.back() == '\n';
  // A byte-order mark is skipped by the reader and reported with line 1.
  bool mark = in.skipped_mark();
  in.seek(0);
  qx::vet::Output expect(nullptr, 4096);
  std::int64_t number = 0;
  for (std::string_view piece = in.read_piece(); !piece.empty(); piece = in.read_piece()) {
    ++number;
    qx::fms::LineFlags f = qx::fms::check_line(piece, ref);
    CHECK(f == reference(piece, ref));
    qx::fms::LineFlags g = reference(piece, first);
    if (mark) g |= qx::vet::kMarkFlag;
    mark = false;
    if (g != 0) qx::vet::write_report(expect, number, "F.FMS", piece, g, first, first_has_lf);
  }

  // The checker's pass gives exactly those reports.
  qx::TextReader again(buffer);
  again.open_memory(bytes);
  qx::vet::Output out(nullptr, 4096);
  qx::vet::CheckResult checked = qx::vet::check_pieces(again, "F.FMS", out);
  CHECK(checked.error == 0);
  CHECK(out.text() == expect.text());
  CHECK(checked.bad == !expect.text().empty());

  // The program itself on the bytes as a file.
  {
    std::ofstream f(temp_path(), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  qx::vet::Output prog(nullptr, 4096), err(nullptr, 64);
  const char* args[] = {temp_path().c_str()};
  int status = qx::vet::run(1, args, prog, err);
  std::string want = std::string(qx::vet::kBanner);
  qx::vet::Output reports(nullptr, 4096);
  number = 0;
  in.seek(0);
  mark = in.skipped_mark();
  for (std::string_view piece = in.read_piece(); !piece.empty(); piece = in.read_piece()) {
    qx::fms::LineFlags g = reference(piece, first);
    if (mark) g |= qx::vet::kMarkFlag;
    mark = false;
    ++number;
    if (g != 0) qx::vet::write_report(reports, number, temp_path(), piece, g, first, first_has_lf);
  }
  want += reports.text();
  if (reports.text().empty()) {
    qx::vet::Output okay(nullptr, 256);
    qx::vet::write_okay(okay, temp_path());
    want += okay.text();
  }
  CHECK(prog.text() == want && err.text().empty());
  CHECK(status == (reports.text().empty() ? qx::vet::kClean : qx::vet::kLineErrors));
  return 0;
}
