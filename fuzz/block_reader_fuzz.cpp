// Fuzzes the window reader against the text reader: the same bytes, read
// from memory and from a file, through a window of any size and look-behind,
// with seeks anywhere (before the start, past the end, back over a 0x1A),
// reads and forgets in any order must give the same pieces and positions.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "textfile/block_reader.h"
#include "textfile/text_reader.h"

using qx::fuzz::temp_path;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider p(data, size);
  std::size_t window = p.ConsumeIntegralInRange<std::size_t>(1, 600);
  std::size_t lookbehind = p.ConsumeIntegralInRange<std::size_t>(0, 700);
  bool from_file = p.ConsumeBool();
  std::string bytes = p.ConsumeRandomLengthString(4096);
  std::string ops = p.ConsumeRemainingBytesAsString();

  qx::TextReader ref(1 + ops.size() % 300);
  qx::BlockReader in(window);
  in.set_lookbehind(lookbehind);
  if (from_file) {
    {
      std::ofstream f(temp_path(), std::ios::binary | std::ios::trunc);
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CHECK(ref.open(temp_path()) && in.open(temp_path()));
  } else {
    ref.open_memory(bytes);
    in.open_memory(bytes);
  }
  auto n = static_cast<std::int64_t>(bytes.size());
  for (std::size_t i = 0; i + 1 < ops.size(); i += 2) {
    auto op = static_cast<unsigned char>(ops[i]);
    auto arg = static_cast<unsigned char>(ops[i + 1]);
    switch (op % 4) {
      case 0: {  // seek somewhere in or around the bytes
        std::int64_t to =
            n == 0 ? arg - 8 : (static_cast<std::int64_t>(op / 4) * 256 + arg) % (n + 16) - 8;
        CHECK(in.seek(to) == ref.seek(to));
        break;
      }
      case 1:
        in.forget();
        break;
      default:
        for (int k = 0; k <= arg % 4; ++k) {
          std::string_view a = in.read_piece();
          std::string_view b = ref.read_piece();
          CHECK(a == b);
          CHECK(a.size() <= qx::BlockReader::kPieceMax);
        }
    }
    CHECK(in.tell() == ref.tell());
    CHECK(in.error() == 0);
  }
  return 0;
}
