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

void FmsLines::hold_back(std::int64_t i, std::int64_t floor, std::int64_t end) {
  if (i >= start_ && end <= window_end()) return;
  fetch(std::max(floor, i + 1 - widen_step()), end);
}

std::int64_t FmsLines::piece_above(std::int64_t pos) {
  const std::int64_t text = f_.map->text_start();
  if (pos <= text) return -1;
  const std::int64_t floor = std::max(text, pos - kLookBack);
  hold_back(pos - 1, floor, pos);
  // The piece above holds `want` characters (CRs not counted), its last at
  // pos - 1. Ended by an LF it is the last piece of its line, which holds
  // the line's characters past its last multiple of 160; else it is a
  // piece of 160 in the middle of a line.
  std::size_t want = TextReader::kPieceMax;
  if (byte_at(pos - 1) == '\n') {
    // The LF before the line above, searched back through the window.
    std::int64_t to = pos - 1, lf = -1;
    while (to > floor && lf < 0) {
      hold_back(to - 1, floor, pos);
      const std::int64_t from = std::max(floor, start_);
      const char* base = window_.get() + (from - start_);
      if (const void* p = ::memrchr(base, '\n', static_cast<std::size_t>(to - from)))
        lf = from + (static_cast<const char*>(p) - base);
      to = from;
    }
    if (lf < 0 && floor > text) return -1;  // its start is further back than we look
    const std::int64_t start = lf < 0 ? text : lf + 1;
    // The whole line is one piece when it holds fewer than 160 characters
    // before its LF, which fewer bytes tell without counting its CRs.
    const auto bytes = static_cast<std::size_t>(pos - 1 - start);
    if (bytes < TextReader::kPieceMax) return start;
    const char* line = window_.get() + (start - start_);
    const auto chars = bytes - static_cast<std::size_t>(std::count(line, line + bytes, '\r'));
    if (chars < TextReader::kPieceMax) return start;
    want = chars % TextReader::kPieceMax + 1;  // the LF and the characters before it
  }
  // Back from pos - 1 over `want` characters: the piece begins after the
  // character before them (the CRs after that character are the piece's
  // own), or at a line start or the text's start.
  std::size_t n = 0;
  for (std::int64_t j = pos - 1;; --j) {
    if (j < text) return text;
    if (j < floor) return -1;
    hold_back(j, floor, pos);
    const char c = byte_at(j);
    if (c == '\r') continue;
    if (n == want || (c == '\n' && j != pos - 1)) return j + 1;
    ++n;
  }
}

}  // namespace qx
