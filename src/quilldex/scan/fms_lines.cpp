// Reading lines of a held FMS file through a window.
#include "quilldex/scan/fms_lines.h"

#include <algorithm>
#include <cstring>

#include "quilldex/scan/chain.h"
#include "textfile/read_helpers.h"

namespace qx {

void FmsLines::fetch(std::int64_t from, std::int64_t to) {
  const FmsMap& m = *f_.map;
  from = std::clamp<std::int64_t>(from, 0, m.size());
  to = std::clamp<std::int64_t>(to, from, m.size());
  size_ = static_cast<std::size_t>(to - from);
  if (size_ > capacity_) {
    window_.reset(new char[size_]);
    capacity_ = size_;
  }
  start_ = from;
  int err = 0;
  if (size_ > 0 && m.read_at(from, window_.get(), size_, err) < 0) fail_fms_read(f_, err);
}

std::string_view FmsLines::line_at(std::int64_t& pos) {
  std::size_t n = 0;
  std::int64_t at = pos;
  while (n < TextReader::kPieceMax) {
    if (at < start_ || at >= window_end()) {
      if (at >= f_.map->size()) break;
      fetch(at, at + widen_step());
      continue;
    }
    const char* p = window_.get() + (at - start_);
    const auto avail = static_cast<std::size_t>(window_end() - at);
    const std::size_t limit = std::min(avail, TextReader::kPieceMax - n);
    const std::size_t k = copy_plain(piece_ + n, p, limit, avail);
    n += k;
    at += static_cast<std::int64_t>(k);
    if (k == limit) continue;  // the piece is full, or the window ran out
    const char c = p[k];
    if (c == 0x1A) break;  // the text ends here
    ++at;
    if (c == '\n') {
      piece_[n++] = '\n';
      break;
    }
    // a CR: dropped
  }
  pos = at;
  return std::string_view(piece_, n);
}

std::int64_t FmsLines::find_lf(std::int64_t from, std::int64_t to) {
  to = std::min(to, f_.map->size());
  while (from < to) {
    if (from < start_ || from >= window_end()) fetch(from, std::min(to, from + widen_step()));
    const std::int64_t end = std::min(to, window_end());
    const char* p = window_.get() + (from - start_);
    if (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - from)))
      return from + (static_cast<const char*>(lf) - p);
    from = end;
  }
  return -1;
}

std::int64_t FmsLines::line_above(std::int64_t pos) {
  const std::int64_t text = f_.map->text_start();
  // The LF before the one that ends the line above (byte pos - 1), searched
  // back from pos - 2 through the window, widened back as need be.
  std::int64_t i = pos - 2;
  for (;;) {
    if (i < text) return text;
    if (i < start_ || i >= window_end()) {
      // Back from here, the window's end kept for the line read next.
      const std::int64_t end = i >= start_ || window_end() < i + 1 ? i + 1 : window_end();
      fetch(std::max(text, i + 1 - widen_step()), end);
    }
    const std::int64_t from = std::max(start_, text);
    const char* base = window_.get() + (from - start_);
    if (const void* lf = ::memrchr(base, '\n', static_cast<std::size_t>(i - from + 1)))
      return from + (static_cast<const char*>(lf) - base) + 1;
    i = from - 1;
  }
}

}  // namespace qx
