// The four comparators and the choice between them.
#include "quilldex/list/sort_order.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qx {
namespace {

FileRecord rec(const char* name, std::int32_t date = 0) {
  FileRecord r;
  std::string_view(name).substr(0, 12).copy(r.filename.data(), 12);
  r.filedate = date;
  return r;
}

int sign(int v) {
  return (v > 0) - (v < 0);
}

struct NameCase {
  const char* a;
  const char* b;
  int want;  // sign of cmp_name(a, b)
};

TEST(SortOrder, NamesCompareByUnsignedBytes) {
  const NameCase cases[] = {
      {"B.ZIP", "a.ZIP", -1},  // upper case before lower case
      {"ABC", "ABC.ZIP", -1},  // a name that begins another goes first
      {"ABC.ZIP", "ABC", 1},
      {"GAMES.ZIP", "GAMES.ZIP", 0},
      {"\x81"
       "BC.ZIP",
       "ZZ.ZIP", 1},           // bytes above 0x7F are unsigned, after Z
      {"A1.ZIP", "A.ZIP", 1},  // '1' (0x31) after '.' (0x2E)
  };
  for (const auto& c : cases) {
    FileRecord a = rec(c.a), b = rec(c.b);
    EXPECT_EQ(sign(cmp_name(a, b)), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(cmp_name_rev(a, b)), -c.want) << c.a << " vs " << c.b;
  }
  // The result is the difference of the first differing bytes.
  EXPECT_EQ(cmp_name(rec("B.ZIP"), rec("a.ZIP")), 'B' - 'a');
  EXPECT_EQ(cmp_name(rec("ABC"), rec("ABC.ZIP")), -'.');
}

TEST(SortOrder, TwelveCharacterNameUsesAllItsBytes) {
  // A full 12-character name with no terminator in its first 12 bytes.
  EXPECT_LT(cmp_name(rec("ABCDEFGH.ZIA"), rec("ABCDEFGH.ZIP")), 0);
}

struct DateCase {
  const char* a;
  std::int32_t da;
  const char* b;
  std::int32_t db;
  int want;  // sign of cmp_date(a, b)
};

TEST(SortOrder, DatesBySignedKeyThenName) {
  const DateCase cases[] = {
      {"Y2K.ZIP", 101, "OLD.ZIP", 991231, -1},  // 01-01-00 before 12-31-99
      {"A.ZIP", 930115, "B.ZIP", 930115, -1},   // equal dates: by name
      {"B.ZIP", 930115, "A.ZIP", 930115, 1},   {"A.ZIP", 930115, "A.ZIP", 930115, 0},
      {"Z.ZIP", 930101, "A.ZIP", 930102, -1},  // the date decides before the name
      {"NEG.ZIP", -5, "ZERO.ZIP", 0, -1},      // keys are signed
  };
  for (const auto& c : cases) {
    FileRecord a = rec(c.a, c.da), b = rec(c.b, c.db);
    EXPECT_EQ(cmp_date(a, b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(cmp_date_rev(a, b), -c.want) << c.a << " vs " << c.b;
  }
}

TEST(SortOrder, ChoiceFollowsTheTwoCharacters) {
  struct Case {
    int sorttype, revsort;
    RecordOrder want;
  };
  const Case cases[] = {
      {'A', 'N', cmp_name},     {'a', 'n', cmp_name},     {'A', 'Y', cmp_name_rev},
      {'A', ' ', cmp_name_rev}, {'A', -1, cmp_name_rev},  {'D', 'N', cmp_date},
      {'d', 'n', cmp_date},     {' ', 'N', cmp_date},     {'X', 'y', cmp_date_rev},
      {-1, -1, cmp_date_rev},   {'D', 'X', cmp_date_rev},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_comparator(c.sorttype, c.revsort), c.want)
        << "sorttype " << c.sorttype << " revsort " << c.revsort;
  }
}

}  // namespace
}  // namespace qx
