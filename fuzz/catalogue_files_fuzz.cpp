// Fuzzes the reading of an FMS file held for the run: at any offset of
// arbitrary bytes past a byte-order mark, the line read through the moving window is the piece the
// sequential text reader gives there (CR dropped, 0x1A ending the text, at
// most 160 characters); the output line of any piece keeps all its text
// but the code field and blanks; and from each piece of a read from the
// text's start the walk upward finds the piece before it.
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
    std::string out;
    qx::append_output_line(out, got, entry, length);
    CHECK(!out.empty() && out.back() == '\n');
    std::string_view text(out.data(), out.size() - 1);
    CHECK(std::string_view(got).substr(0, text.size()) == text);
    CHECK(text.empty() || text.back() != ' ');
  }
  // Walking up from each piece a read from the text's start gives finds the
  // piece before it, unless that would look back further than the walk does.
  CHECK(ref.seek(static_cast<std::int64_t>(text_start)));
  std::int64_t before = -1;
  for (;;) {
    const std::int64_t at = ref.tell();
    if (ref.read_piece().empty()) break;
    const std::int64_t got = lines.piece_above(at);
    CHECK(got == before || (got < 0 && at - qx::FmsLines::kLookBack > f.map->text_start()));
    before = at;
  }
  return 0;
}
