// The run's one reading of the clock: the banner's date line, the time the
// web catalogue says it was made and the new-files list's "today" all come
// from it. SOURCE_DATE_EPOCH (seconds since 1970, the reproducible-builds
// convention) stands for the clock when it is set to a number, and is then
// read in UTC, so the same inputs give the same bytes on any machine.
#pragma once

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

// The clock now, or SOURCE_DATE_EPOCH when source_date_epoch is a number
// (pass std::getenv("SOURCE_DATE_EPOCH"); null or anything else: the clock).
RunClock read_run_clock(const char* source_date_epoch);

// The time t as local time (utc false) or UTC, with its ISO 8601 text.
RunClock clock_at(std::time_t t, bool utc);

}  // namespace qx
