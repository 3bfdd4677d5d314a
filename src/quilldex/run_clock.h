// The run's one reading of the clock: the banner's date line, the time the
// web catalogue says it was made and the new-files list's "today" all come
// from it. SOURCE_DATE_EPOCH (seconds since 1970, the reproducible-builds
// convention) stands for the clock when it is set, and is then read in UTC,
// so the same inputs give the same bytes on any machine.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qx {

// A date and time of day as the list shows it.
struct ClockTime {
  int year = 1980;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;   // 0-59
  int second = 0;   // 0-60
};

struct RunClock {
  ClockTime local;      // local time, or UTC under SOURCE_DATE_EPOCH
  std::string iso8601;  // the same instant, e.g. "2026-12-26T04:21:52+01:00"
};

// The last second that SOURCE_DATE_EPOCH may name: 9999-12-31 23:59:59 UTC,
// the end of the four-digit years that the date line and RFC 3339 hold.
inline constexpr std::int64_t kLastEpochSecond = 253402300799;

// The clock now, or the time SOURCE_DATE_EPOCH names (pass
// std::getenv("SOURCE_DATE_EPOCH"); null or empty: the clock). Throws
// FatalError "Invalid SOURCE_DATE_EPOCH" with the value in double quotes
// when it is anything but a whole number of seconds (digits alone) from 0
// to kLastEpochSecond.
RunClock read_run_clock(const char* source_date_epoch);

// The time t as local time (utc false) or UTC, with its RFC 3339 text: the
// local offset, or "Z" for local time whose offset RFC 3339 cannot write
// (24 hours or more, or one with seconds), "+00:00" in UTC. t must lie in
// the years 1 to 9999 of either.
RunClock clock_at(std::time_t t, bool utc);

}  // namespace qx
