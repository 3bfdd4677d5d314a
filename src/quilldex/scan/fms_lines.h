// Lines of an FMS file held open for the run (fms_map.h), read by the DOS
// text rules (CR dropped wherever it stands, a 0x1A ends the text, at most
// 160 characters a line, the LF kept) at any offset, through a window of
// the file's bytes that moves and grows as the reads need. A longer line is
// read in pieces of 160 characters, as a read from the text's start gives
// them, and each piece counts as a line, upward as well as downward.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "quilldex/records.h"
#include "textfile/text_reader.h"

namespace qx {

class FmsLines {
 public:
  explicit FmsLines(const FmsFile& f) : f_(f) {}

  const FmsFile& file() const { return f_; }
  // Makes the window hold [from, to) of the file, clamped to its bytes.
  // Throws FatalError "Unable to read FMS file" (fms_map.h, chain.h).
  void fetch(std::int64_t from, std::int64_t to);
  // The line at pos (a piece of at most 160 characters), pos moved past
  // it; empty at the end of the text.
  std::string_view line_at(std::int64_t& pos);
  // The start of the piece that ends just before pos, a piece start after
  // the text's start: the piece a read from the text's start gives there
  // (line_at). -1 at the text's start, and when finding it would look back
  // more than kLookBack bytes (a line above of that many bytes without a
  // line end, or as many CRs).
  std::int64_t piece_above(std::int64_t pos);
  // The first LF in [from, to), or -1.
  std::int64_t find_lf(std::int64_t from, std::int64_t to);

  // Bytes the window grows by when a read runs past it: by its own size
  // (so a long walk costs few copies), at least kWidenStep and at most
  // kWidenMax.
  static constexpr std::size_t kWidenStep = 512;
  static constexpr std::size_t kWidenMax = 64 << 10;
  // Bytes piece_above looks back at most: the cost of a step up is bounded
  // whatever the lines above, and the window never grows past about twice
  // this on the way.
  static constexpr std::int64_t kLookBack = 64 << 10;

 private:
  std::int64_t window_end() const { return start_ + static_cast<std::int64_t>(size_); }
  std::int64_t widen_step() const {
    return static_cast<std::int64_t>(std::clamp(size_, kWidenStep, kWidenMax));
  }
  // Makes the window hold byte i and end at end (i < end), grown back from
  // i by widen_step() but not below floor.
  void hold_back(std::int64_t i, std::int64_t floor, std::int64_t end);
  char byte_at(std::int64_t i) const { return window_[static_cast<std::size_t>(i - start_)]; }

  const FmsFile& f_;
  // The window's bytes, in a buffer that only grows and is never filled
  // with anything but the file's bytes.
  std::unique_ptr<char[]> window_;
  std::size_t capacity_ = 0, size_ = 0;
  std::int64_t start_ = 0;  // file offset of window_[0]
  char piece_[TextReader::kPieceMax + 16];
};

}  // namespace qx
