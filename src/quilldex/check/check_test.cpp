#include "quilldex/check/check.h"

#include <gtest/gtest.h>

#include "quilldex/setup/config.h"
#include "quilldex/setup/dirfile.h"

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

// An entry line of 56 characters: name, size, date, a description with
// the entry number of a numbered entry, the code.
std::string entry(std::string name, const std::string& code, const std::string& number = "") {
  name.resize(13, ' ');
  std::string line = name + "     345  01-15-93  " + number + " desc";
  line.resize(53, ' ');
  return line + code;
}

Findings catalogue_findings(const std::string& bytes, bool range_as_written) {
  const DirectoryList dirs = {
      {"UTILS", {"UTL", "DSK"}, ""}, {"COMMS", {"COM", "BBS"}, ""}, {"SYSOPS", {"SYS", "BBS"}, ""}};
  Config config;
  config.listfile = "MASTER.TXT";
  config.rangehi = 100;
  CatalogueCheck check("Q.CFG", config, dirs, build_codes(dirs), range_as_written);
  TextReader in;
  in.open_memory(bytes);
  check.add_file("F.FMS", in);
  return check.finish();
}

// A name is a finding when its entries land in other directories: not for
// two codes of one directory, nor for one entry whose code two directories
// share. Names compare as DOS compares them, and a last line without its
// line end has the chain's length.
TEST(CatalogueCheck, SameNameInAnotherDirectoryOnly) {
  const std::string bytes = entry("TOOL.ZIP", "UTL") + "\r\n" + entry("TOOL.ZIP", "DSK") + "\r\n" +
                            entry("DOOR.ZIP", "BBS") + "\r\n" + entry("MODEM.ZIP", "COM") + "\r\n" +
                            entry("modem.zip", "SYS");
  Findings f = catalogue_findings(bytes, true);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(format_finding(f[0]),
            "F.FMS line 5: modem.zip is listed in SYSOPS here and in COMMS by F.FMS line 4; "
            "remove one of the two entries or correct its code");
}

// Entries the number range leaves out are findings only when the range is
// not the one line 10 says.
TEST(CatalogueCheck, EntriesOutsideTheRangeWhenItIsNotAsWritten) {
  const std::string bytes = entry("=LIST.ZIP", "COM", "900") + "\r\n";
  EXPECT_TRUE(catalogue_findings(bytes, true).empty());
  Findings f = catalogue_findings(bytes, false);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].line, 1);
  EXPECT_EQ(f[0].text,
            "1 numbered entry outside the range 0 to 100 of Q.CFG line 10, left out of the list "
            "(the first of them here); correct the range");
}

// Blank lines are no directories and no findings; a line of text without
// quotes is one.
TEST(CheckDirfile, BlankLinesAreNoFinding) {
  TextReader in;
  in.open_memory("\"A\" \"ABC\" \"x\"\r\n\r\n   \r\nGAMES GAM Games\r\n");
  DirectoryList dirs;
  Findings f = check_dirfile("D", in, dirs);
  ASSERT_EQ(dirs.size(), 1u);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(format_finding(f[0]),
            "D line 4: no codes field, so the line is left out; write \"NAME\" \"CODES\" "
            "\"DESCRIPTION\"");
}

TEST(CheckConfig, FormatNamesFileAndLine) {
  EXPECT_EQ(format_finding({"C:\\BBS\\Q.CFG", 10, "what; do"}), "C:\\BBS\\Q.CFG line 10: what; do");
}

}  // namespace
}  // namespace qx
