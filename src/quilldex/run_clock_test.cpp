// SOURCE_DATE_EPOCH in place of the clock, read in UTC.
#include "quilldex/run_clock.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(RunClock, SourceDateEpochIsReadInUtc) {
  // 2000-01-05 13:07:09 UTC.
  RunClock c = read_run_clock("947077629");
  EXPECT_EQ(c.local.year, 2000);
  EXPECT_EQ(c.local.month, 1);
  EXPECT_EQ(c.local.day, 5);
  EXPECT_EQ(c.local.hour, 13);
  EXPECT_EQ(c.local.minute, 7);
  EXPECT_EQ(c.local.second, 9);
  EXPECT_EQ(c.iso8601, "2000-01-05T13:07:09+00:00");
}

TEST(RunClock, AnythingButANumberIsTheClock) {
  const std::time_t before = std::time(nullptr);
  for (const char* v : {static_cast<const char*>(nullptr), "", "12x", "-5", " 1"}) {
    RunClock c = read_run_clock(v);
    EXPECT_GE(c.local.year, 2024) << (v ? v : "null");
  }
  RunClock now = read_run_clock(nullptr);
  RunClock want = clock_at(before, false);
  EXPECT_EQ(now.local.year, want.local.year);
  EXPECT_EQ(now.iso8601.size(), std::string("2026-12-26T04:21:52+01:00").size());
}

}  // namespace
}  // namespace qx
