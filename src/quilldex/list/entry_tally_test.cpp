// Counting entries once in all: the codes that two directories share, and
// each place counted once. (Each output's use of the tally is tested with
// the table of outputs, against walks with faults.)
#include "quilldex/list/entry_tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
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

// Places in every digit of the word, many of them twice, against a set.
TEST(EntryTally, ManyPlacesCountOnceAsASetCountsThem) {
  std::vector<SharedEntry> v;
  std::set<std::uint64_t> distinct;
  std::int64_t bytes = 0;
  std::uint64_t x = 88172645463325252u;
  for (int i = 0; i < 50000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const EntryPlace p = EntryPlace::at(x % 3, static_cast<std::int64_t>((x >> 8) % (1ull << 40)));
    const std::int32_t size = static_cast<std::int32_t>(p.bits % 1000);
    for (int twice = 0; twice < 1 + i % 2; ++twice) v.push_back({p, size});
    if (distinct.insert(p.bits).second) bytes += size;
  }
  const EntryTotals t = count_once(v);
  EXPECT_EQ(t.files, static_cast<std::int64_t>(distinct.size()));
  EXPECT_EQ(t.bytes, bytes);
}

}  // namespace
}  // namespace qx
