#include "quilldex/check/check.h"

#include <gtest/gtest.h>

#include "quilldex/setup/config.h"

namespace qx {
namespace {

Findings config_findings(const std::string& bytes) {
  TextReader in;
  in.open_memory(bytes);
  Config c = parse_config(in);
  in.seek(0);
  return check_config("Q.CFG", in, c).findings;
}

// Line 10 is taken only in the form low,high with both numbers in 16 bits
// and low not above high; blanks and signs are allowed.
TEST(CheckConfig, NumberRangeForms) {
  const std::string head = "F\nD\nL\nT\nA\nN\n\n\n\n";
  struct Case {
    const char* line10;
    bool finding;
  };
  const Case cases[] = {
      {"0,32767", false},  {" 5, 10", false}, {"-3,7", false}, {"+1,+1", false},
      {"-32768,0", false}, {"10,", true},     {"5", true},     {"65536,1", true},
      {"10,5", true},      {"5,10,20", true}, {"1;2", true},   {"0,32768", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line10);
    Findings f = config_findings(head + c.line10 + "\n");
    ASSERT_EQ(f.size(), c.finding ? 1u : 0u);
    if (c.finding) {
      EXPECT_EQ(f[0].line, 10);
    }
  }
  // An empty or missing line 10 is the default range.
  EXPECT_TRUE(config_findings(head + "\n").empty());
  EXPECT_TRUE(config_findings("F\nD\nL\nT\n").empty());
}

TEST(CheckConfig, FormatNamesFileAndLine) {
  EXPECT_EQ(format_finding({"C:\\BBS\\Q.CFG", 10, "what; do"}), "C:\\BBS\\Q.CFG line 10: what; do");
}

}  // namespace
}  // namespace qx
