// Counting entries once in all: the codes that two directories share, and
// each place counted once. (Each output's use of the tally is tested with
// the table of outputs, against walks with faults.)
#include "quilldex/list/entry_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

TEST(EntryTally, CodesListedTwiceByTwoDirectoriesOrOne) {
  const DirectoryList dirs{{"A", {"GEN", "UTL"}, ""},
                           {"B", {"UTL", "ARC", "ARC"}, ""},
                           {"C", {"GAM", "gen"}, ""},  // codes compare exactly
                           {"D", {"UTL"}, ""}};
  EXPECT_EQ(codes_listed_twice(dirs), (std::vector<std::string>{"ARC", "UTL"}));
  EXPECT_EQ(codes_listed_twice({}), std::vector<std::string>{});
}

TEST(EntryTally, EachPlaceCountsOnce) {
  std::vector<SharedEntry> v{{EntryPlace::at(1, 78), 10},
                             {EntryPlace::at(0, 78), 20},
                             {EntryPlace::at(1, 78), 10},
                             {EntryPlace::at(0, 0), 5},
                             {EntryPlace::at(1, 78), 10}};
  const EntryTotals t = count_once(v);
  EXPECT_EQ(t.files, 3);
  EXPECT_EQ(t.bytes, 35);
  std::vector<SharedEntry> none;
  EXPECT_EQ(count_once(none).files, 0);
}

}  // namespace
}  // namespace qx
