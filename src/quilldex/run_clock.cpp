// The clock, or SOURCE_DATE_EPOCH in its place.
#include "quilldex/run_clock.h"

#include <cstdio>
#include <string_view>

#include "quilldex/fatal_error.h"

namespace qx {
namespace {

ClockTime clock_time(const std::tm& tm) {
  return ClockTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// RFC 3339's time-numoffset is hours 00-23 and minutes: nothing larger,
// nothing finer.
bool writable_offset(long off) {
  return off > -24 * 3600 && off < 24 * 3600 && off % 60 == 0;
}

}  // namespace

RunClock clock_at(std::time_t t, bool utc) {
  std::tm tm{};
  if (utc) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  RunClock c;
  c.local = clock_time(tm);
  long off = utc ? 0 : tm.tm_gmtoff;
  // An offset that cannot be written gives the instant in UTC instead.
  const bool zulu = !writable_offset(off);
  ClockTime at = c.local;
  if (zulu) {
    std::tm u{};
    gmtime_r(&t, &u);
    at = clock_time(u);
  }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", at.year, at.month, at.day,
                        at.hour, at.minute, at.second);
  if (zulu) {
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "Z");
  } else {
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%c%02ld:%02ld", sign,
                  off / 3600, off / 60 % 60);
  }
  c.iso8601 = buf;
  return c;
}

RunClock read_run_clock(const char* source_date_epoch) {
  if (source_date_epoch == nullptr || *source_date_epoch == '\0')
    return clock_at(std::time(nullptr), false);
  const std::string_view text(source_date_epoch);
  std::int64_t v = 0;
  bool valid = true;
  for (char ch : text) {
    valid = valid && ch >= '0' && ch <= '9' && v <= kLastEpochSecond;
    if (valid) v = v * 10 + (ch - '0');
  }
  if (!valid || v > kLastEpochSecond) {
    // As one line of printable text, whatever the value holds.
    std::string shown = "\"";
    for (char ch : text) shown += ch >= ' ' && ch != 0x7F ? ch : '?';
    shown += '"';
    throw FatalError{"Invalid SOURCE_DATE_EPOCH", shown, 0,
                     "not a whole number of seconds from 0 to 253402300799 (the end of 9999)"};
  }
  return clock_at(static_cast<std::time_t>(v), true);
}

}  // namespace qx
