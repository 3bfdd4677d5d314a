// The tally of a chain's line lengths.
#include "fms/line_lengths.h"

#include <algorithm>

namespace qx::fms {

void LengthTally::add(std::size_t length, std::size_t lines) {
  if (lines == 0) return;
  lines_ += lines;
  // The last length met is the likeliest: most lines have one length.
  for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
    if (it->length == length) {
      it->count += lines;
      return;
    }
  }
  seen_.push_back({length, lines});
}

std::size_t LengthTally::usual() const {
  const Seen* best = nullptr;
  for (const Seen& s : seen_)
    if (best == nullptr || s.count > best->count) best = &s;
  return best == nullptr ? 0 : best->length;
}

std::size_t LengthTally::count(std::size_t length) const {
  auto it =
      std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.length == length; });
  return it == seen_.end() ? 0 : it->count;
}

}  // namespace qx::fms
