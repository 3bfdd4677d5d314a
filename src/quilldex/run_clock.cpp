// The clock, or SOURCE_DATE_EPOCH in its place.
#include "quilldex/run_clock.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace qx {

RunClock clock_at(std::time_t t, bool utc) {
  std::tm tm{};
  if (utc) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  RunClock c;
  c.local =
      ClockTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  long off = utc ? 0 : tm.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", c.local.year,
                c.local.month, c.local.day, c.local.hour, c.local.minute, c.local.second, sign,
                off / 3600, off / 60 % 60);
  c.iso8601 = buf;
  return c;
}

RunClock read_run_clock(const char* source_date_epoch) {
  if (source_date_epoch != nullptr) {
    const char* end = source_date_epoch + std::strlen(source_date_epoch);
    long long v = 0;
    auto [ptr, ec] = std::from_chars(source_date_epoch, end, v);
    if (ec == std::errc() && ptr == end && ptr != source_date_epoch && v >= 0)
      return clock_at(static_cast<std::time_t>(v), true);
  }
  return clock_at(std::time(nullptr), false);
}

}  // namespace qx
