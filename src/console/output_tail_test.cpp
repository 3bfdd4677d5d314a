// The kept output and its last lines as a console shows them.
#include "console/output_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

using Lines = std::vector<std::string>;

TEST(LastOutputLines, LinesAsTheConsoleLeavesThem) {
  struct Case {
    const char* name;
    // Converted from a literal, so the text stops at its first zero byte; a case that holds one
    // needs an explicit length.
    std::string output;
    Lines want;
  };
  // Some literals are split because a hex escape takes every hex digit after it: "\x01full" would
  // swallow the f.
  const Case cases[] = {
      {"CR LF ends lines, blank lines are skipped",
       "zip warning: name not matched\r\n\r\n   \r\nzip error: Nothing to do!\r\n",
       {"zip warning: name not matched", "zip error: Nothing to do!"}},
      {"the last line needs no line feed", "one\r\ntwo", {"one", "two"}},
      {"a lone CR overwrites", "percent 10%\r100%\r\n", {"100%ent 10%"}},
      {"backspaces step back", "Adding: X  ...\b\b\bdone\r\n", {"Adding: X  done"}},
      {"tabs go to multiples of 8", "a\tb\t\tc\r\n", {"a       b               c"}},
      {"bells and colour sequences leave nothing, other controls show as ?",
       "\a\x1b[1;31merror\x1b[0m: disk\x01"
       "full\x1b"
       "7\r\n",
       {"error: disk?full"}},
      {"only the last five", "1\n2\n3\n4\n5\n6\n7\n", {"3", "4", "5", "6", "7"}},
      {"nothing at all", "", {}},
      {"bytes above 0x7F pass as they are", "\xc3\xa4 \x8e\n", {"\xc3\xa4 \x8e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(last_output_lines(c.output, 5), c.want);
  }
  EXPECT_EQ(last_output_lines("a\nb\nc\n", 2), (Lines{"b", "c"}));
}

TEST(OutputKeeper, KeepsEverythingUpToTheBoundThenTheNewestBytes) {
  OutputKeeper k(10);
  k.add("abc");
  k.add("defg");
  EXPECT_EQ(k.kept(), "abcdefg");
  // Exactly at the bound, nothing is dropped yet.
  k.add("hij");
  EXPECT_EQ(k.kept(), "abcdefghij");
  std::string all = "abcdefghij";
  // The buffer grows through 11, 13, 16 and 20 bytes, then 25 exceeds twice the bound and is cut
  // to 10, so both untrimmed and freshly trimmed buffers are compared.
  for (int i = 0; i < 100; ++i) {
    // At most 7 equal letters per chunk, so any 10-byte window spans two letters and a shifted one
    // shows.
    std::string chunk(1 + i % 7, static_cast<char>('A' + i % 26));
    k.add(chunk);
    all += chunk;
    ASSERT_EQ(k.kept(), all.substr(all.size() - 10)) << i;
  }
}

}  // namespace
}  // namespace qx
