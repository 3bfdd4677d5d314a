// Which entries are new, their order in a section, and the texts that only
// the new-files list has.
#include <algorithm>
#include <cstring>
#include <utility>

#include "fms/entry_date.h"
#include "quilldex/newfiles/new_files.h"

namespace qx {
namespace {

constexpr std::size_t kBannerInner = 77;  // columns between the banner's edges

}  // namespace

std::int32_t first_new_date(const ClockTime& today, int days) {
  CivilDate d =
      civil_from_days(days_from_civil(CivilDate{today.year, today.month, today.day}) - days);
  return d.year * 10000 + d.month * 100 + d.day;
}

std::int32_t new_entry_date(std::int32_t datekey, std::int32_t first) {
  if (datekey < 0 || datekey > 991231) return 0;
  const std::int32_t date = datekey + (datekey / 10000 < kCenturyPivot ? 20000000 : 19000000);
  if (date < first || !date_of_key(datekey)) return 0;
  return date;
}

std::string new_files_title(std::string_view title, int days) {
  std::string suffix = " - new files in the last " + std::to_string(days);
  suffix += days == 1 ? " day" : " days";
  std::size_t room = kBannerInner > suffix.size() ? kBannerInner - suffix.size() : 0;
  std::string r(title.substr(0, room));
  r += suffix;
  return r;
}

std::string no_new_files_text(int days) {
  return "\nNo new files in the last " + std::to_string(days) + (days == 1 ? " day" : " days") +
         ".\n";
}

namespace {

// Bytes 8 * i to 8 * i + 7 of a zero-padded name as a big-endian number.
std::uint64_t name_word(const unsigned char (&padded)[16], int i) {
  std::uint64_t v;
  std::memcpy(&v, padded + 8 * i, 8);
  return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

// Dates of 1980 to 2079, less 1980-01-01, stand inside 24 bits.
constexpr std::int32_t kFirstDate = 19800101;
constexpr std::int64_t kDateField = (std::int64_t{1} << 24) - 1;

}  // namespace

void NewSection::add(const ListEntry& e, std::int32_t date) {
  NewEntry n;
  n.place = EntryPlace::at(e.fms_index, e.offset);
  n.at = text.size();
  n.name_len = static_cast<std::uint32_t>(e.name.size());
  n.lines_len = static_cast<std::uint32_t>(e.lines.size());
  text += e.name;
  text += e.lines;
  // The date field, then the name's bytes 0-4; then its bytes 5-12.
  unsigned char padded[16] = {};
  std::memcpy(padded, e.name.data(), std::min<std::size_t>(e.name.size(), 13));
  const std::uint64_t w0 = name_word(padded, 0), w1 = name_word(padded, 1);
  NewOrderKey k;
  const std::int64_t since = std::clamp<std::int64_t>(date - kFirstDate, 0, kDateField);
  k.hi = static_cast<std::uint64_t>(kDateField - since) << 40 | w0 >> 24;
  k.lo = w0 << 40 | w1 >> 24;
  k.index = static_cast<std::uint32_t>(entries.size());
  entries.push_back(n);
  order.push_back(k);
  bytes += e.size;
}

void NewSection::clear() {
  entries.clear();
  order.clear();
  spare.clear();
  text.clear();
  bytes = 0;
}

void order_newest_first(NewSection& s) {
  std::vector<NewOrderKey>& v = s.order;
  const std::size_t n = v.size();
  // The first numbers a byte at a time, lowest first, each pass keeping the
  // order of the one before; a byte that all keys share needs no pass.
  std::size_t counts[8][256] = {};
  for (const NewOrderKey& k : v)
    for (int b = 0; b < 8; ++b) ++counts[b][k.hi >> (8 * b) & 0xFF];
  s.spare.resize(n);
  for (int b = 0; b < 8; ++b) {
    std::size_t* c = counts[b];
    if (n == 0 || c[v[0].hi >> (8 * b) & 0xFF] == n) continue;
    std::size_t at = 0;
    for (int d = 0; d < 256; ++d) at += std::exchange(c[d], at);
    for (const NewOrderKey& k : v) s.spare[c[k.hi >> (8 * b) & 0xFF]++] = k;
    v.swap(s.spare);
  }
  // Keys of the same date and first five bytes of name: by the rest.
  auto rest = [&s](const NewOrderKey& a, const NewOrderKey& b) {
    if (a.lo != b.lo) return a.lo < b.lo;
    const NewEntry& x = s.entries[a.index];
    const NewEntry& y = s.entries[b.index];
    // string_view compares its chars as unsigned values.
    if (int c = s.name(x).compare(s.name(y)); c != 0) return c < 0;
    return x.place < y.place;
  };
  for (std::size_t i = 0, j; i < n; i = j) {
    for (j = i + 1; j < n && v[j].hi == v[i].hi;) ++j;
    if (j - i > 1) std::sort(v.begin() + i, v.begin() + j, rest);
  }
}

}  // namespace qx
