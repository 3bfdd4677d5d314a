// Counting an output's entries against its headings and totals.
#include "quilldex/list/entry_tally.h"

#include <algorithm>
#include <utility>

namespace qx {

std::vector<std::string> codes_listed_twice(const DirectoryList& dirs) {
  std::vector<std::string> all;
  for (const Directory& d : dirs) all.insert(all.end(), d.codes.begin(), d.codes.end());
  std::sort(all.begin(), all.end());
  std::vector<std::string> twice;
  for (std::size_t i = 1; i < all.size(); ++i)
    if (all[i] == all[i - 1] && (twice.empty() || twice.back() != all[i])) twice.push_back(all[i]);
  return twice;
}

EntryTotals count_once(std::vector<SharedEntry>& v) {
  // By place, a 16-bit digit at a time from the lowest: a few passes over
  // the entries, where a comparison sort would cost several times as
  // much. A digit that every entry has alike (the high bits of the
  // offsets, and of the file index) needs no pass.
  constexpr std::size_t kDigits = std::size_t{1} << 16;
  std::vector<SharedEntry> moved(v.size());
  std::vector<std::size_t> at(kDigits);
  for (int shift = 0; shift < 64; shift += 16) {
    auto digit = [shift](const SharedEntry& e) {
      return static_cast<std::size_t>((e.place.bits >> shift) & (kDigits - 1));
    };
    std::fill(at.begin(), at.end(), 0);
    for (const SharedEntry& e : v) ++at[digit(e)];
    if (v.empty() || at[digit(v[0])] == v.size()) continue;
    std::size_t sum = 0;
    for (std::size_t& n : at) sum += std::exchange(n, sum);
    for (const SharedEntry& e : v) moved[at[digit(e)]++] = e;
    v.swap(moved);
  }
  EntryTotals t;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0 && v[i].place == v[i - 1].place) continue;
    ++t.files;
    t.bytes += v[i].size;
  }
  return t;
}

EntryTally::EntryTally(const DirectoryList& dirs)
    : dirs_(dirs.size()), shared_codes_(codes_listed_twice(dirs)) {}

void EntryTally::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  if (open_) broken_ = true;
  open_ = true;
  ++sections_;
  want_files_ = files;
  want_bytes_ = bytes;
  files_ = bytes_ = 0;
  shared_section_ = std::any_of(dir.codes.begin(), dir.codes.end(), [&](const std::string& c) {
    return std::binary_search(shared_codes_.begin(), shared_codes_.end(), c);
  });
}

void EntryTally::entry(const ListEntry& e) {
  if (!open_) broken_ = true;
  ++files_;
  bytes_ += e.size;
  if (shared_section_)
    shared_.push_back(SharedEntry{EntryPlace::at(e.fms_index, e.offset), e.size});
}

bool EntryTally::end_section() {
  const bool whole = open_ && !broken_ && files_ == want_files_ && bytes_ == want_bytes_;
  open_ = false;
  if (!shared_section_) {
    unshared_.files += files_;
    unshared_.bytes += bytes_;
  }
  return whole;
}

bool EntryTally::totals(std::int64_t files, std::int64_t bytes) {
  EntryTotals t = count_once(shared_);
  t.files += unshared_.files;
  t.bytes += unshared_.bytes;
  return !open_ && !broken_ && sections_ == dirs_ && t.files == files && t.bytes == bytes;
}

}  // namespace qx
