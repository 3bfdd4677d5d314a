#include "quilldex/check/name_table.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

using Met = NameTable::Met;

// A name is first met once; again under its own set of directories, or
// after it was told; elsewhere once, with where it was first met. Names
// compare with a-z as A-Z and only those.
TEST(NameTable, EachNameIsToldElsewhereOnce) {
  NameTable t;
  NameTable::Listed first;
  EXPECT_EQ(t.meet("TOOL.ZIP", {1, 0, 5}, first), Met::kFirst);
  EXPECT_EQ(t.meet("tool.zip", {1, 2, 9}, first), Met::kAgain);
  EXPECT_EQ(t.meet("Tool.Zip", {3, 4, 70}, first), Met::kElsewhere);
  EXPECT_EQ(first.dirset, 1u);
  EXPECT_EQ(first.file, 0u);
  EXPECT_EQ(first.line, 5);
  EXPECT_EQ(t.meet("TOOL.ZIP", {2, 4, 71}, first), Met::kAgain);
  // A byte of code page 437 is compared as it is.
  EXPECT_EQ(t.meet("\x82T.ZIP", {1, 0, 1}, first), Met::kFirst);
  EXPECT_EQ(t.meet("\x90T.ZIP", {2, 0, 2}, first), Met::kFirst);
  // An empty name is a name too.
  EXPECT_EQ(t.meet("", {1, 0, 3}, first), Met::kFirst);
  EXPECT_EQ(t.meet("", {2, 0, 4}, first), Met::kElsewhere);
}

std::string numbered(const char* head, int i, const char* tail) {
  std::string s = head;
  s += std::to_string(i);
  s += tail;
  return s;
}

// Every first place stays as the table grows, up to the largest file and
// line a place holds.
TEST(NameTable, FirstPlacesSurviveGrowth) {
  NameTable t;
  NameTable::Listed first;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(t.meet(numbered("F", i, ".ZIP"), {7, 49, i + 1}, first), Met::kFirst);
  }
  const std::int64_t far = (std::int64_t{1} << 48) - 1;
  ASSERT_EQ(t.meet("FAR.ZIP", {7, 65535, far}, first), Met::kFirst);
  for (int i = 0; i < n; i += 997) {
    ASSERT_EQ(t.meet(numbered("f", i, ".zip"), {8, 0, 1}, first), Met::kElsewhere);
    EXPECT_EQ(first.line, i + 1);
    EXPECT_EQ(first.file, 49u);
  }
  ASSERT_EQ(t.meet("FAR.ZIP", {8, 0, 1}, first), Met::kElsewhere);
  EXPECT_EQ(first.file, 65535u);
  EXPECT_EQ(first.line, far);
}

}  // namespace
}  // namespace qx
