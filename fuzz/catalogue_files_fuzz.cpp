// Fuzzes the reading of an FMS file held for the run: at any offset of
// arbitrary bytes past a byte-order mark, the line read through the moving window is the piece the
// sequential text reader gives there (CR dropped, 0x1A ending the text, at
// most 160 characters); from any line start the line above is found by the
// LF before it, never at or past the start it came from; and the output
// line of any piece keeps all its text but the code field and blanks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "quilldex/list/catalogue_files.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/fms_lines.h"
#include "textfile/text_reader.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider p(data, size);
  const std::size_t length = p.ConsumeIntegralInRange<std::size_t>(0, 200);
  const bool entry = p.ConsumeBool();
  std::string bytes = p.ConsumeRemainingBytesAsString();
  const std::string path = (fs::path(qx::fuzz::work_dir()) / "F.FMS").string();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  qx::FmsFile f;
  f.path = path;
  qx::open_fms_file(f);
  qx::FmsLines lines(f);
  qx::TextReader ref(64);
  ref.open_memory(bytes);
  // Lines are read from the text's start on: a byte-order mark at offset 0
  // is no part of the text, and the list never reads inside it.
  const auto text_start = static_cast<std::size_t>(f.map->text_start());
  for (std::size_t at = text_start; at < bytes.size(); at += 1 + at % 7) {
    std::int64_t pos = static_cast<std::int64_t>(at);
    const std::string got(lines.line_at(pos));
    CHECK(ref.seek(static_cast<std::int64_t>(at)));
    const std::string want(ref.read_piece());
    CHECK(got == want);
    CHECK(pos == ref.tell() || want.empty());
    // A line start: the line above ends right before it.
    if (at > text_start && bytes[at - 1] == '\n') {
      const std::int64_t above = lines.line_above(static_cast<std::int64_t>(at));
      const std::int64_t text = f.map->text_start();  // after a byte-order mark
      CHECK(above >= text && above < static_cast<std::int64_t>(at));
      CHECK(above == text || bytes[static_cast<std::size_t>(above) - 1] == '\n');
      for (std::int64_t i = above; i + 1 < static_cast<std::int64_t>(at); ++i)
        CHECK(bytes[static_cast<std::size_t>(i)] != '\n');
    }
    std::string out;
    qx::append_output_line(out, got, entry, length);
    CHECK(!out.empty() && out.back() == '\n');
    std::string_view text(out.data(), out.size() - 1);
    CHECK(std::string_view(got).substr(0, text.size()) == text);
    CHECK(text.empty() || text.back() != ' ');
  }
  return 0;
}
