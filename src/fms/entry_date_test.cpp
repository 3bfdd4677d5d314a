// Two-digit years around the pivot, dates that are none, day counts.
#include "fms/entry_date.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(EntryDate, KeysByThePivot) {
  struct Case {
    std::int32_t key;
    const char* iso;  // null: no date
  } cases[] = {
      {930115, "1993-01-15"}, {800101, "1980-01-01"}, {791231, "2079-12-31"}, {101, "2000-01-01"},
      {991231, "1999-12-31"}, {240229, "2024-02-29"}, {230229, nullptr},      {1301, nullptr},
      {930000, nullptr},      {931301, nullptr},      {930431, nullptr},      {-5, nullptr},
      {1000101, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::optional<CivilDate> d = date_of_key(c.key);
    if (c.iso == nullptr) {
      EXPECT_FALSE(d.has_value());
    } else {
      // Ends the test on an empty result, since the next line dereferences d.
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(iso_date(*d), c.iso);
    }
  }
}

// Years 12345 and -44 miss the digit-by-digit path of iso_date and go through snprintf, whose
// width of 4 counts the minus sign, hence -044.
TEST(EntryDate, IsoDatesOfAnyYear) {
  struct Case {
    CivilDate d;
    const char* iso;
  } cases[] = {
      {{1993, 1, 5}, "1993-01-05"}, {{7, 3, 9}, "0007-03-09"},      {{9999, 12, 31}, "9999-12-31"},
      {{0, 1, 1}, "0000-01-01"},    {{12345, 1, 1}, "12345-01-01"}, {{-44, 3, 15}, "-044-03-15"},
  };
  for (const Case& c : cases) EXPECT_EQ(iso_date(c.d), c.iso);
}

TEST(EntryDate, DayCountsRoundTrip) {
  EXPECT_EQ(days_from_civil({1970, 1, 1}), 0);
  EXPECT_EQ(days_from_civil({2000, 1, 5}) - days_from_civil({1999, 12, 31}), 5);
  // 2000 is divisible by 400, so a February 29 lies between these two dates.
  EXPECT_EQ(days_from_civil({2000, 3, 1}) - days_from_civil({2000, 2, 28}), 2);
  // Starts far enough back to reach negative years, where the era has to be rounded down: -800000
  // + 719468 is still below zero.
  for (std::int64_t z = -800000; z < 800000; z += 997) {
    CivilDate d = civil_from_days(z);
    ASSERT_EQ(days_from_civil(d), z);
  }
}

}  // namespace
}  // namespace qx
