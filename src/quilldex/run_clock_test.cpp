// SOURCE_DATE_EPOCH in place of the clock, read in UTC; what it may hold;
// the RFC 3339 text of local offsets, and UTC for one it cannot write.
#include "quilldex/run_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "quilldex/fatal_error.h"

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

TEST(RunClock, SourceDateEpochFromTheFirstToTheLastSecondItMayName) {
  EXPECT_EQ(read_run_clock("0").iso8601, "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(read_run_clock("000123").iso8601, "1970-01-01T00:02:03+00:00");
  RunClock last = read_run_clock("253402300799");
  EXPECT_EQ(last.iso8601, "9999-12-31T23:59:59+00:00");
  EXPECT_EQ(last.local.year, 9999);
}

TEST(RunClock, UnsetOrEmptyIsTheClock) {
  const std::time_t before = std::time(nullptr);
  for (const char* v : {static_cast<const char*>(nullptr), ""}) {
    RunClock c = read_run_clock(v);
    RunClock want = clock_at(before, false);
    EXPECT_EQ(c.local.year, want.local.year) << (v ? v : "null");
    EXPECT_EQ(c.iso8601.size(), want.iso8601.size());
  }
}

// Anything but digits that name a second up to the end of 9999 is refused,
// with the value shown on one line.
TEST(RunClock, AnyOtherValueIsAnError) {
  const std::string reason =
      "not a whole number of seconds from 0 to 253402300799 (the end of 9999)";
  struct Case {
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"253402300800", "\"253402300800\""},
      {"9223372036854775807", "\"9223372036854775807\""},
      {"99999999999999999999999", "\"99999999999999999999999\""},
      {"-5", "\"-5\""},
      {"+5", "\"+5\""},
      {" 1", "\" 1\""},
      {"1 ", "\"1 \""},
      {"12x", "\"12x\""},
      {"1.5", "\"1.5\""},
      {"1e9", "\"1e9\""},
      {"now", "\"now\""},
      {"1\n2", "\"1?2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    try {
      read_run_clock(c.value);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Invalid SOURCE_DATE_EPOCH");
      EXPECT_EQ(e.argument, c.shown);
      EXPECT_EQ(e.err, 0);
      EXPECT_EQ(e.reason, reason);
    }
  }
}

// TZ set for the test's own process, put back afterwards.
class WithTz {
 public:
  explicit WithTz(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~WithTz() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Local time keeps its offset where RFC 3339 can write it; past 23:59, or
// with seconds in it, the same instant is written in UTC, and the list's
// own date line stays local.
TEST(RunClock, LocalOffsetsThatRfc3339CannotWriteGiveUtc) {
  constexpr std::time_t t = 947077629;  // 2000-01-05 13:07:09 UTC
  struct Case {
    const char* tz;
    const char* iso;
    int local_hour;
  };
  const Case cases[] = {
      {"UTC0", "2000-01-05T13:07:09+00:00", 13},
      {"XXX-5:30", "2000-01-05T18:37:09+05:30", 18},
      {"XXX+8", "2000-01-05T05:07:09-08:00", 5},
      {"XXX-23:59", "2000-01-06T13:06:09+23:59", 13},
      {"XXX+23:59", "2000-01-04T13:08:09-23:59", 13},
      {"XXX+24", "2000-01-05T13:07:09Z", 13},
      {"XXX-24", "2000-01-05T13:07:09Z", 13},
      {"XXX-0:00:30", "2000-01-05T13:07:09Z", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    WithTz tz(c.tz);
    RunClock clock = clock_at(t, false);
    EXPECT_EQ(clock.iso8601, c.iso);
    EXPECT_EQ(clock.local.hour, c.local_hour);
  }
}

}  // namespace
}  // namespace qx
