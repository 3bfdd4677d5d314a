// The refusal of an output path that names one of the run's files: the same
// file by any name, a file yet to be made by its path, and a temporary file
// in any letter case.
#include "quilldex/list/output_refusal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "support/support.h"
#include "support/workdir.h"

namespace qx {
namespace {

TEST(RefuseOutputAmong, SameFileByAnyNameIsRefusedFilesYetToBeMadeByPath) {
  test::ScratchDir d;
  for (const char* f : {"CFG", "DIR", "A.FMS", "B.FMS", "HEAD", "FOOT"})
    test::write_file(d.file(f), f);
  ASSERT_EQ(::link(d.file("B.FMS").c_str(), d.file("HARD").c_str()), 0);
  ASSERT_EQ(::symlink("HEAD", d.file("SOFT").c_str()), 0);
  const std::vector<NamedInput> inputs = {{"config", d.file("CFG")},
                                          {"directory", d.file("DIR")},
                                          {"FMS", d.file("A.FMS")},
                                          {"FMS", d.file("B.FMS")},
                                          {"header", d.file("HEAD")},
                                          {"footer", d.file("FOOT")},
                                          {"footer", ""},
                                          // not made yet: compared by path
                                          {"temporary", d.file("$QXTEMP.A01")},
                                          {"HTML", d.file("NEW.HTM")}};
  struct Case {
    std::string list;
    std::string refusal;  // empty: accepted
  };
  const Case cases[] = {
      {d.file("CFG"), "Output file is also the config file"},
      {d.file("DIR"), "Output file is also the directory file"},
      {d.file("A.FMS"), "Output file is also the FMS file"},
      {d.file("HARD"), "Output file is also the FMS file"},  // another name of B.FMS
      {d.file("SOFT"), "Output file is also the header file"},
      {d.file("FOOT"), "Output file is also the footer file"},
      {d.file("MASTER.TXT"), ""},  // no list yet
      {d.file("."), ""},           // exists, but is no input
      {d.file("$QXTEMP.A01"), "Output file is also the temporary file"},
      {d.path() + "/./NEW.HTM", "Output file is also the HTML file"},
      {d.file("NEW.HTML"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    try {
      refuse_output_among(c.list, inputs);
      EXPECT_EQ(c.refusal, "");
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, c.refusal);
      EXPECT_EQ(e.argument, c.list);
      EXPECT_EQ(e.err, 0);  // no errno text: the cause is the path itself
    }
  }
}

// The temporary files do not exist between runs, while an output does: a
// name that differs only in case is refused on the first run as on every
// later one, and only in the working directory.
TEST(RefuseTemporaryNames, AnyLetterCaseInTheWorkingDirectory) {
  test::InScratchDir wd;
  ASSERT_EQ(::mkdir("www", 0755), 0);
  const std::vector<std::string> temporaries = {"$QXTEMP.GEN", "$QXTEMP.gam"};
  struct Case {
    std::string output;
    bool refused;
  };
  const Case cases[] = {
      {"$QXTEMP.GEN", true},          {"$qxtemp.gen", true},   {"$QxTemp.GaM", true},
      {wd.file("$qxtemp.Gen"), true}, {"./$QXTEMP.GAM", true}, {"www/$qxtemp.gen", false},
      {"$QXTEMP.UTL", false},         {"$QXTEMP.GEN2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    for (int run = 0; run < 2; ++run) {  // before the output exists, and once it does
      try {
        refuse_temporary_names(c.output, temporaries);
        EXPECT_FALSE(c.refused);
      } catch (const FatalError& e) {
        EXPECT_TRUE(c.refused);
        EXPECT_EQ(e.message, "Output file is also the temporary file");
        EXPECT_EQ(e.argument, c.output);
        EXPECT_EQ(e.err, 0);
      }
      test::write_file(c.output, "an output");
    }
  }
}

}  // namespace
}  // namespace qx
