// Fuzzes the DOS text reader: pieces, CR dropping, 0x1A, offsets and seeks.
// The first input byte picks the buffer size, so refills fall everywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t buffer = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // Reference: the rules applied byte by byte.
  std::vector<std::string> want;
  std::vector<std::int64_t> want_end;
  std::string cur;
  // A byte-order mark at the very start is no text.
  std::size_t i = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 0x1A) break;
    if (c == '\r' && cur.size() < qx::TextReader::kPieceMax) continue;
    if (cur.size() == qx::TextReader::kPieceMax) {
      want.push_back(cur);
      want_end.push_back(static_cast<std::int64_t>(i));
      cur.clear();
      if (c == '\r') continue;
    }
    cur.push_back(c);
    if (c == '\n') {
      want.push_back(cur);
      want_end.push_back(static_cast<std::int64_t>(i + 1));
      cur.clear();
    }
  }
  if (!cur.empty()) {
    want.push_back(cur);
    want_end.push_back(static_cast<std::int64_t>(i));
  }

  qx::TextReader r(buffer);
  r.open_memory(bytes);
  std::vector<std::int64_t> starts;
  for (std::size_t k = 0;; ++k) {
    starts.push_back(r.tell());
    std::string_view p = r.read_piece();
    if (p.empty()) {
      if (k != want.size()) std::abort();
      break;
    }
    if (k >= want.size() || p != want[k] || r.tell() != want_end[k]) std::abort();
  }
  // Seeking back to any piece start reads that piece again.
  for (std::size_t k = want.size(); k-- > 0;) {
    if (!r.seek(starts[k])) std::abort();
    if (r.read_piece() != want[k]) std::abort();
  }
  return 0;
}
