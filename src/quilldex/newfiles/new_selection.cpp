// Which entries are new, their order in a section, and the texts that only
// the new-files list has.
#include <algorithm>

#include "fms/entry_date.h"
#include "quilldex/newfiles/new_files.h"

namespace qx {
namespace {

constexpr std::size_t kBannerInner = 77;  // columns between the banner's edges

}  // namespace

std::int64_t first_new_day(const ClockTime& today, int days) {
  return days_from_civil(CivilDate{today.year, today.month, today.day}) - days;
}

std::optional<std::int64_t> entry_day(std::int32_t datekey) {
  std::optional<CivilDate> d = date_of_key(datekey);
  if (!d) return std::nullopt;
  return days_from_civil(*d);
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

std::uint64_t entry_place(std::size_t fms_index, std::int64_t offset) {
  // Offsets stay below 2^48 (kMaxLineOffset), indexes below kMaxChain.
  return (static_cast<std::uint64_t>(fms_index) << 48) | static_cast<std::uint64_t>(offset);
}

void NewSection::add(const ListEntry& e, std::int64_t day) {
  NewEntry n;
  n.day = day;
  n.place = entry_place(e.fms_index, e.offset);
  n.size = e.size;
  n.name_at = text.size();
  n.name_len = e.name.size();
  text += e.name;
  n.lines_at = text.size();
  n.lines_len = e.lines.size();
  text += e.lines;
  entries.push_back(n);
  bytes += e.size;
}

void NewSection::clear() {
  entries.clear();
  text.clear();
  bytes = 0;
}

void order_newest_first(NewSection& s) {
  std::sort(s.entries.begin(), s.entries.end(), [&s](const NewEntry& a, const NewEntry& b) {
    if (a.day != b.day) return a.day > b.day;
    // string_view compares its chars as unsigned values.
    if (int c = s.name(a).compare(s.name(b)); c != 0) return c < 0;
    return a.place < b.place;
  });
}

}  // namespace qx
