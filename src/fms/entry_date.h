// The calendar date of an entry's date key. FMS dates have two-digit years:
// 80 to 99 are read as 1980 to 1999 and 00 to 79 as 2000 to 2079, the board
// software's own years. Used wherever a catalogue date is compared with
// today or written as an ISO date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qx {

inline constexpr int kCenturyPivot = 80;  // two-digit years below it are 20xx

struct CivilDate {
  int year = 0;   // four digits
  int month = 0;  // 1-12
  int day = 0;    // 1 to the month's length
};

// The date of a key yy * 10000 + mm * 100 + dd, or none when the key is
// no date (a month outside 1-12, a day the month does not have, a key
// outside 0-991231).
std::optional<CivilDate> date_of_key(std::int32_t key);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(const CivilDate& d);
CivilDate civil_from_days(std::int64_t days);

// "yyyy-mm-dd".
std::string iso_date(const CivilDate& d);

}  // namespace qx
