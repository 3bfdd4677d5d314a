// Two-digit years by the pivot, and day counts of the civil calendar.
#include "fms/entry_date.h"

#include <cstdio>

namespace qx {
namespace {

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table unchecked, so it must be 1 to 12; date_of_key tests the month before
// its condition gets to this call.
int month_days(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<CivilDate> date_of_key(std::int32_t key) {
  // Keeps yy within 0 to 99: without the upper bound 1000101 would give yy 100 and pass as
  // 2000-01-01.
  if (key < 0 || key > 991231) return std::nullopt;
  int yy = key / 10000, mm = key / 100 % 100, dd = key % 100;
  CivilDate d{yy < kCenturyPivot ? 2000 + yy : 1900 + yy, mm, dd};
  if (mm < 1 || mm > 12 || dd < 1 || dd > month_days(d.year, mm)) return std::nullopt;
  return d;
}

// The civil-calendar day count of H. Hinnant's chrono algorithms.
std::int64_t days_from_civil(const CivilDate& d) {
  // Years run from March here, which makes a leap day the last day of its year: 2000-02-29 has y
  // 1999, era 4, yoe 399, doy 365 and doe 146096, the era's last day, and comes out as 11016.
  std::int64_t y = d.year - (d.month <= 2);
  // Division truncates toward zero; taking off 399 first rounds negative years down, so y -1 gives
  // era -1 and yoe 399.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, which keeps yoe within 0 to 399; without the
  // last term, doe 146096 would give 400.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

std::string iso_date(const CivilDate& d) {
  // Digit by digit for the dates of keys (the web catalogue writes one per
  // entry); formatted for anything else.
  if (d.year >= 0 && d.year <= 9999 && d.month >= 0 && d.month <= 99 && d.day >= 0 && d.day <= 99) {
    const char s[] = {static_cast<char>('0' + d.year / 1000),
                      static_cast<char>('0' + d.year / 100 % 10),
                      static_cast<char>('0' + d.year / 10 % 10),
                      static_cast<char>('0' + d.year % 10),
                      '-',
                      static_cast<char>('0' + d.month / 10),
                      static_cast<char>('0' + d.month % 10),
                      '-',
                      static_cast<char>('0' + d.day / 10),
                      static_cast<char>('0' + d.day % 10)};
    // The array has no terminating null, so its length must be passed.
    return std::string(s, sizeof s);
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

}  // namespace qx
