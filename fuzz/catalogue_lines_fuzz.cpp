// Fuzzes the copying of an entry's catalogue lines: trimming a line as read
// into an output line, and the walk from a stored offset (downward in a TOP
// file, upward by the record length in any other) over arbitrary bytes,
// offsets and record lengths. The walk must end, emit the entry line first
// and then only continuation lines, and never go below the file's start or
// past its end. On a catalogue of whole lines of one length, cut short
// anywhere (a file that shrank), it must give exactly the lines the format
// says, and never a piece from the middle of a line.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "quilldex/list/catalogue_lines.h"
#include "textfile/block_reader.h"
#include "textfile/text_reader.h"

namespace {

void check_trim(std::string_view piece) {
  std::string t;
  qx::append_output_line(t, piece);
  CHECK(!t.empty() && t.back() == '\n');
  std::string_view text(t.data(), t.size() - 1);
  // The piece without its last four bytes and trailing blanks.
  std::string_view want =
      piece.size() >= 4 ? piece.substr(0, piece.size() - 4) : std::string_view{};
  while (!want.empty() && want.back() == ' ') want.remove_suffix(1);
  CHECK(text == want);
}

// The piece the reader gives for the line at byte at of a catalogue of
// lines without CR, LF or 0x1A inside: up to the LF, CR dropped.
std::string piece_at(const std::string& cat, std::size_t at, std::size_t reclen) {
  std::string p = cat.substr(at, reclen);
  p.erase(std::remove(p.begin(), p.end(), '\r'), p.end());
  return p;
}

void check_uniform(FuzzedDataProvider& p, bool top, const std::string& bytes) {
  std::size_t len = p.ConsumeIntegralInRange<std::size_t>(4, 100);
  std::size_t reclen = len + 2;
  std::string cat;
  for (std::size_t at = 0; at + len <= bytes.size() && cat.size() < 4000; at += len) {
    std::string line = bytes.substr(at, len);
    for (char& c : line)
      if (c == '\r' || c == '\n' || c == '\x1a') c = '.';
    cat += line + "\r\n";
  }
  std::size_t cut = p.ConsumeIntegralInRange<std::size_t>(0, cat.size());
  std::string shrunk = cat.substr(0, cut);
  auto is_cont = [](const std::string& l) { return !l.empty() && l[0] == ' '; };
  for (std::size_t k = 0; k * reclen < shrunk.size(); ++k) {
    std::vector<std::string> want{piece_at(shrunk, k * reclen, reclen)};
    if (want[0].empty()) continue;
    if (top) {
      for (std::size_t j = k + 1; j * reclen < shrunk.size(); ++j) {
        std::string l = piece_at(shrunk, j * reclen, reclen);
        if (!is_cont(l)) break;
        if (l.compare(0, 10, "  Uploaded") != 0) want.push_back(l);
      }
    } else {
      for (std::size_t j = k; j-- > 0;) {
        std::string l = piece_at(shrunk, j * reclen, reclen);
        if (!is_cont(l)) break;
        if (l.compare(0, 10, "  Uploaded") != 0) want.push_back(l);
      }
    }
    qx::BlockReader in(1 + k % 200);
    in.open_memory(shrunk);
    std::vector<std::string> got;
    qx::walk_entry_lines(in, static_cast<std::int64_t>(k * reclen), top, static_cast<int>(reclen),
                         [&](std::string_view line, bool) { got.emplace_back(line); });
    CHECK(got == want);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider p(data, size);
  bool top = p.ConsumeBool();
  int reclen = p.ConsumeIntegralInRange<int>(-3, 200);
  std::int64_t offset = p.ConsumeIntegralInRange<std::int64_t>(-5, 2000);
  std::size_t buffer = p.ConsumeIntegralInRange<std::size_t>(1, 300);
  std::string file = p.ConsumeRemainingBytesAsString();

  check_trim(file.substr(0, 170));

  qx::BlockReader in(buffer);
  in.open_memory(file);
  std::size_t emitted = 0, entries = 0;
  std::size_t limit = file.size() + 2;  // each emitted line is at least one byte of the file
  qx::walk_entry_lines(in, offset, top, reclen, [&](std::string_view line, bool entry) {
    CHECK(!line.empty() && line.size() <= qx::TextReader::kPieceMax);
    CHECK(line.data() != nullptr);
    if (entry) {
      CHECK(emitted == 0);
      ++entries;
    } else {
      CHECK(entries == 1 && line[0] == ' ' && line.substr(0, 10) != "  Uploaded");
    }
    ++emitted;
    CHECK(emitted <= limit);
    check_trim(line);
    CHECK(in.tell() >= 0 && in.tell() <= static_cast<std::int64_t>(file.size()));
  });
  if (offset < 0 || offset >= static_cast<std::int64_t>(file.size())) CHECK(emitted == 0);

  FuzzedDataProvider rest(data, size);  // the same bytes again, as whole lines
  check_uniform(rest, top, file);

  return 0;
}
