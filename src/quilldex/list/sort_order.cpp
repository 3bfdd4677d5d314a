// The orders of a section and its sort.
#include "quilldex/list/sort_order.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "textfile/ascii.h"

namespace qx {
namespace {

// Turns each record into a compact item whose numeric comparisons give the list's order, then
// sorts a section's items by one of four orders. The caller picks the order from two configuration
// characters, builds an item per record and passes the whole vector to be sorted in place. The
// name can be read back out of an item, so sorting and naming need no access to the record.
std::uint64_t big_endian(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// Name, then the other keys, compared as the four orders do: the name and
// date reversed where the order says, the place never.
bool name_less(const SortItem& a, const SortItem& b) {
  return a.name_hi != b.name_hi ? a.name_hi < b.name_hi : a.name_lo < b.name_lo;
}
bool name_equal(const SortItem& a, const SortItem& b) {
  return a.name_hi == b.name_hi && a.name_lo == b.name_lo;
}
bool by_name(const SortItem& a, const SortItem& b) {
  // std::sort does not keep equal items in their input order, so the place settles equal names.
  return !name_equal(a, b) ? name_less(a, b) : a.place < b.place;
}
bool by_name_rev(const SortItem& a, const SortItem& b) {
  return !name_equal(a, b) ? name_less(b, a) : a.place < b.place;
}
bool by_date(const SortItem& a, const SortItem& b) {
  if (a.date != b.date) return a.date < b.date;
  return by_name(a, b);
}
bool by_date_rev(const SortItem& a, const SortItem& b) {
  if (a.date != b.date) return a.date > b.date;
  return by_name_rev(a, b);
}

}  // namespace

SortOrder choose_order(int sorttype, int revsort) {
  bool name = upper_ascii(sorttype) == 'A';
  bool normal = upper_ascii(revsort) == 'N';
  if (name) return normal ? SortOrder::kName : SortOrder::kNameRev;
  return normal ? SortOrder::kDate : SortOrder::kDateRev;
}

std::string_view SortItem::name(char* buf) const {
  for (int i = 0; i < 8; ++i) buf[i] = static_cast<char>(name_hi >> (56 - 8 * i));
  for (int i = 0; i < 4; ++i) buf[8 + i] = static_cast<char>(name_lo >> (24 - 8 * i));
  // A name of all 12 bytes has no zero byte, so the length falls back to 12. The view points into
  // buf and lasts only as long as it does.
  const void* end = std::memchr(buf, '\0', kSortNameBytes);
  return std::string_view(buf, end ? static_cast<const char*>(end) - buf : kSortNameBytes);
}

SortItem sort_item(const FileRecord& r) {
  // The zero fill makes a shorter name the smaller number: "AB" gives 0x4142000000000000, below
  // "ABC" with 0x4142430000000000.
  unsigned char name[kSortNameBytes] = {};
  const std::string_view n = r.name();
  std::memcpy(name, n.data(), std::min(n.size(), kSortNameBytes));
  SortItem s;
  s.name_hi = big_endian(name, 8);
  s.name_lo = static_cast<std::uint32_t>(big_endian(name + 8, 4));
  // For example, -7 becomes 0x7FFFFFF9 and 5 becomes 0x80000005, so the negative date sorts first
  // unsigned.
  s.date = static_cast<std::uint32_t>(r.filedate) ^ 0x80000000u;
  s.place = r.place;
  return s;
}

void sort_section(std::vector<SortItem>& items, SortOrder order) {
  // Each order's comparison inlined into a sort of its own.
  auto sort = [&](auto less) { std::sort(items.begin(), items.end(), less); };
  switch (order) {
    case SortOrder::kName:
      return sort([](const SortItem& a, const SortItem& b) { return by_name(a, b); });
    case SortOrder::kNameRev:
      return sort([](const SortItem& a, const SortItem& b) { return by_name_rev(a, b); });
    case SortOrder::kDate:
      return sort([](const SortItem& a, const SortItem& b) { return by_date(a, b); });
    case SortOrder::kDateRev:
      return sort([](const SortItem& a, const SortItem& b) { return by_date_rev(a, b); });
  }
}

}  // namespace qx
