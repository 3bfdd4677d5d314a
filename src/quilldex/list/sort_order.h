// The four orders of a directory section, by file name or by date key, each
// normal or reversed, in one place: the choice from the configuration, the
// 24-byte form in which a section's records are sorted, and the sort.
//
// Names compare byte by byte as unsigned values, case-sensitive, a name
// that begins another first; dates as signed keys, oldest first, equal dates
// by name. The reversed orders reverse the name and the date. Records that
// compare equal come in catalogue order (their file's place in the chain,
// then their offset in it) in all four orders, so the order is total and
// the list the same whatever sort makes it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quilldex/records.h"

namespace qx {

enum class SortOrder { kName, kNameRev, kDate, kDateRev };

// sorttype "A" (or "a") sorts by name, anything else by date; revsort "N"
// (or "n") keeps the normal order, anything else reverses it. Either may be
// -1 where the configuration file ended.
SortOrder choose_order(int sorttype, int revsort);

// A record as its section is sorted, 24 bytes: its name (the 12 bytes a
// record's name may hold, zero-padded, as two big-endian numbers, so a name
// that begins another is the smaller and bytes compare unsigned), its date
// key with the sign bit flipped (signed order as unsigned order) and its
// place. Its size is not kept: the list reads it from the entry line.
struct SortItem {
  std::uint64_t name_hi = 0;  // name bytes 0-7
  std::uint32_t name_lo = 0;  // name bytes 8-11
  std::uint32_t date = 0;
  EntryPlace place;

  // The name, up to its first zero byte, into buf (12 bytes).
  std::string_view name(char* buf) const;
  std::int32_t datekey() const { return static_cast<std::int32_t>(date ^ 0x80000000u); }
};
static_assert(sizeof(SortItem) == 24);

inline constexpr std::size_t kSortNameBytes = 12;

// The sort form of a record whose name holds at most 12 bytes.
SortItem sort_item(const FileRecord& r);

// Sorts a section's records into the order.
void sort_section(std::vector<SortItem>& items, SortOrder order);

}  // namespace qx
