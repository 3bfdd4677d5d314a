// Fuzzes the copying of an entry's catalogue lines: trimming a line as read
// into an output line, and the walk from a stored offset (downward in a TOP
// file, upward by twice the record length in any other) over arbitrary
// bytes, offsets and record lengths. The walk must end, emit the entry line
// first and then only continuation lines, and never go below the file's
// start or past its end.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quilldex/catalogue_lines.h"
#include "textfile/text_reader.h"
#include "fuzz_check.h"

namespace {

void check_trim(std::string_view piece) {
  std::string t = qx::trim_catalogue_line(piece);
  CHECK(!t.empty() && t.back() == '\n');
  std::string_view text(t.data(), t.size() - 1);
  // The piece without its last four bytes and trailing blanks.
  std::string_view want = piece.size() >= 4 ? piece.substr(0, piece.size() - 4) : std::string_view{};
  while (!want.empty() && want.back() == ' ') want.remove_suffix(1);
  CHECK(text == want);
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

  qx::TextReader in(buffer);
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

  return 0;
}
