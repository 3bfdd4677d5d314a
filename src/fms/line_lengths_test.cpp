/*
 * Feeds line lengths to LengthTally one at a time and checks the usual length, the total and the
 * count for each length, with a fresh tally per case.
 */
#include "fms/line_lengths.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx::fms {
namespace {

TEST(LengthTally, UsualLengthIsTheOneMostLinesHave) {
  struct Case {
    const char* what;
    std::vector<std::size_t> lengths;
    std::size_t usual;
  };
  const Case cases[] = {
      {"no lines", {}, 0},
      {"one length", {78, 78, 78}, 78},
      {"a trimmed first line", {30, 78, 78, 78}, 78},
      {"a few trimmed later lines", {78, 57, 78, 40, 78}, 78},
      {"a tie goes to the length met first", {56, 78, 78, 56}, 56},
      {"most lines trimmed", {78, 30, 30}, 30},
  };
  for (const Case& c : cases) {
    LengthTally t;
    for (std::size_t n : c.lengths) t.add(n);
    EXPECT_EQ(t.usual(), c.usual) << c.what;
    // The total counts lines, not distinct lengths: {78, 30, 30} gives 3.
    EXPECT_EQ(t.lines(), c.lengths.size()) << c.what;
  }
}

TEST(LengthTally, CountsEachLength) {
  LengthTally t;
  // Length 0 is tallied like any other, so an empty line counts.
  for (std::size_t n : {78, 30, 78, 0, 78, 30}) t.add(n);
  EXPECT_EQ(t.count(78), 3u);
  EXPECT_EQ(t.count(30), 2u);
  EXPECT_EQ(t.count(0), 1u);
  EXPECT_EQ(t.count(56), 0u);
}

}  // namespace
}  // namespace qx::fms
