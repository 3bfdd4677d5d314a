// The four orders of a section, their tie rule and the choice between them.
#include "quilldex/list/sort_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qx {
namespace {

SortItem item(std::string_view name, std::int32_t date = 0, std::size_t file = 0,
              std::int64_t offset = 0) {
  FileRecord r;
  name.substr(0, 12).copy(r.filename.data(), 12);
  r.filedate = date;
  r.place = EntryPlace::at(file, offset);
  return sort_item(r);
}

// Whether the sort of the section {b, a} puts a first (a and b at places of
// their own).
bool sorts_first(SortOrder order, const SortItem& a, const SortItem& b) {
  std::vector<SortItem> items = {b, a};
  sort_section(items, order);
  return items[0].place == a.place;
}

std::string name_of(const SortItem& s) {
  char buf[kSortNameBytes];
  return std::string(s.name(buf));
}

TEST(SortOrder, NamesCompareByUnsignedBytes) {
  struct Case {
    const char* a;
    const char* b;
  };  // a before b by name
  const Case cases[] = {
      {"B.ZIP", "a.ZIP"},  // upper case before lower case
      {"ABC", "ABC.ZIP"},  // a name that begins another goes first
      {"ZZ.ZIP",
       "\x81"
       "BC.ZIP"},                        // bytes above 0x7F are unsigned, after Z
      {"A.ZIP", "A1.ZIP"},               // '.' (0x2E) before '1' (0x31)
      {"ABCDEFGH.ZIA", "ABCDEFGH.ZIP"},  // all twelve bytes count
  };
  for (const auto& c : cases) {
    const SortItem a = item(c.a, 5, 1, 100), b = item(c.b, 5, 0, 0);
    EXPECT_TRUE(sorts_first(SortOrder::kName, a, b)) << c.a << " vs " << c.b;
    EXPECT_FALSE(sorts_first(SortOrder::kName, b, a)) << c.a << " vs " << c.b;
    EXPECT_TRUE(sorts_first(SortOrder::kNameRev, b, a)) << c.a << " vs " << c.b;
    EXPECT_FALSE(sorts_first(SortOrder::kNameRev, a, b)) << c.a << " vs " << c.b;
    EXPECT_EQ(name_of(a), c.a);
  }
}

TEST(SortOrder, DatesBySignedKeyThenName) {
  struct Case {
    const char* a;
    std::int32_t da;
    const char* b;
    std::int32_t db;
  };  // a before b by date
  const Case cases[] = {
      {"Y2K.ZIP", 101, "OLD.ZIP", 991231},  // 01-01-00 before 12-31-99
      {"A.ZIP", 930115, "B.ZIP", 930115},   // equal dates: by name
      {"Z.ZIP", 930101, "A.ZIP", 930102},   // the date decides before the name
      {"NEG.ZIP", -5, "ZERO.ZIP", 0},       // keys are signed
  };
  for (const auto& c : cases) {
    const SortItem a = item(c.a, c.da, 2, 9), b = item(c.b, c.db, 0, 0);
    EXPECT_TRUE(sorts_first(SortOrder::kDate, a, b)) << c.a << " vs " << c.b;
    EXPECT_FALSE(sorts_first(SortOrder::kDate, b, a)) << c.a << " vs " << c.b;
    EXPECT_TRUE(sorts_first(SortOrder::kDateRev, b, a)) << c.a << " vs " << c.b;
    EXPECT_FALSE(sorts_first(SortOrder::kDateRev, a, b)) << c.a << " vs " << c.b;
    EXPECT_EQ(a.datekey(), c.da);
  }
}

// Records equal under an order come in catalogue order (file, then offset)
// in all four orders, the reversed ones too: the sort of any shuffle gives
// the same sequence.
TEST(SortOrder, EqualRecordsComeInCatalogueOrderInEveryOrder) {
  std::vector<SortItem> items = {
      item("SAME.ZIP", 930101, 1, 500), item("SAME.ZIP", 930101, 0, 900),
      item("SAME.ZIP", 930101, 1, 20),  item("SAME.ZIP", 930101, 0, 40),
      item("OTHER.ZIP", 930101, 0, 10),
  };
  std::mt19937 rng(7);
  for (SortOrder o :
       {SortOrder::kName, SortOrder::kNameRev, SortOrder::kDate, SortOrder::kDateRev}) {
    std::vector<EntryPlace> first;
    for (int round = 0; round < 20; ++round) {
      std::shuffle(items.begin(), items.end(), rng);
      sort_section(items, o);
      std::vector<EntryPlace> places;
      std::vector<EntryPlace> same;
      for (const SortItem& s : items) {
        places.push_back(s.place);
        if (name_of(s) == "SAME.ZIP") same.push_back(s.place);
      }
      EXPECT_EQ(same, (std::vector<EntryPlace>{EntryPlace::at(0, 40), EntryPlace::at(0, 900),
                                               EntryPlace::at(1, 20), EntryPlace::at(1, 500)}));
      if (round == 0) first = places;
      EXPECT_EQ(places, first);
    }
  }
}

TEST(SortOrder, ChoiceFollowsTheTwoCharacters) {
  struct Case {
    int sorttype, revsort;
    SortOrder want;
  };
  const Case cases[] = {
      {'A', 'N', SortOrder::kName},    {'a', 'n', SortOrder::kName},
      {'A', 'Y', SortOrder::kNameRev}, {'A', ' ', SortOrder::kNameRev},
      {'A', -1, SortOrder::kNameRev},  {'D', 'N', SortOrder::kDate},
      {'d', 'n', SortOrder::kDate},    {' ', 'N', SortOrder::kDate},
      {'X', 'y', SortOrder::kDateRev}, {-1, -1, SortOrder::kDateRev},
      {'D', 'X', SortOrder::kDateRev},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_order(c.sorttype, c.revsort), c.want)
        << "sorttype " << c.sorttype << " revsort " << c.revsort;
}

}  // namespace
}  // namespace qx
