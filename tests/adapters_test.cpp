// The archiver adapters of adapters/ on their own: the archive name they
// make, names that look like options, and what they say and return when
// the command line or a file is wrong or the archiver fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

using test::file_exists;
using test::RunResult;

std::string adapter(const std::string& name) {
  return test::source_dir() + "/adapters/" + name;
}

struct Adapters : ::testing::Test {
  test::ScratchDir dir;
  void SetUp() override {
    test::write_file(dir.file("LIST.TXT"), "the list\r\n");
    test::write_file(dir.file("-dash.txt"), "dash\r\n");
  }
  RunResult run(const std::vector<std::string>& argv) {
    test::RunOptions opts;
    opts.cwd = dir.path();
    return test::run(argv, opts);
  }
};

TEST_F(Adapters, ArchiveNameGetsTheKindsExtensionWhenItHasNone) {
  struct Case {
    std::vector<std::string> argv;
    const char* needs;
    const char* made;               // relative to the scratch directory
    const char* stored;             // the name in the archive
    std::vector<std::string> list;  // the archiver's list command
  };
  const Case cases[] = {
      {{adapter("pkzip"), "-a", "M", "LIST.TXT"},
       "/usr/bin/zip",
       "M.ZIP",
       "LIST.TXT",
       {"/usr/bin/unzip", "-l", "M.ZIP"}},
      {{adapter("pkzip"), "-a", "sub.d/M.OLD", "LIST.TXT"},
       "/usr/bin/zip",
       "sub.d/M.OLD",
       "LIST.TXT",
       {"/usr/bin/unzip", "-l", "sub.d/M.OLD"}},
      {{adapter("pkzip"), "-a", "-odd", "-dash.txt"},
       "/usr/bin/zip",
       "-odd.ZIP",
       "-dash.txt",
       {"/usr/bin/unzip", "-l", "./-odd.ZIP"}},
      {{adapter("lha"), "a", "sub.d/M", dir.file("LIST.TXT")},
       "/usr/bin/jlha",
       "sub.d/M.LZH",
       "LIST.TXT",
       {"/usr/bin/lha", "l", "sub.d/M.LZH"}},
  };
  std::filesystem::create_directories(dir.file("sub.d"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    if (!file_exists(c.needs)) {
      ADD_FAILURE() << c.needs << " is not installed (scripts/setup installs it)";
      continue;
    }
    RunResult r = run(c.argv);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(file_exists(dir.file(c.made)));
    RunResult l = run(c.list);
    // Stored under its own name, without directories.
    const std::string stored = c.stored;
    EXPECT_NE(l.out.find(" " + stored + "\n"), std::string::npos) << l.out << l.err;
    EXPECT_EQ(l.out.find("/" + stored), std::string::npos) << l.out;
  }
}

// The lha adapter adds each file from its own directory: a CDPATH in the
// environment must not send it to a directory of the same name elsewhere,
// whose file would be archived in the list's place.
TEST_F(Adapters, LhaArchivesTheNamedFileWhateverCdpathSays) {
  ASSERT_TRUE(file_exists("/usr/bin/jlha"))
      << "jlha-utils is not installed (scripts/setup installs it)";
  std::filesystem::create_directories(dir.file("sub.d"));
  std::filesystem::create_directories(dir.file("decoy/sub.d"));
  std::filesystem::create_directories(dir.file("out"));
  test::write_file(dir.file("sub.d/LIST.TXT"), "the list\r\n");
  test::write_file(dir.file("decoy/sub.d/LIST.TXT"), "decoy\r\n");
  test::RunOptions opts;
  opts.cwd = dir.path();
  opts.env["CDPATH"] = dir.file("decoy");
  RunResult r = test::run({adapter("lha"), "a", "M", "sub.d/LIST.TXT"}, opts);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("decoy"), std::string::npos) << r.out;
  opts.cwd = dir.file("out");
  opts.env.clear();
  RunResult x = test::run({"/usr/bin/jlha", "x", dir.file("M.LZH")}, opts);
  ASSERT_EQ(x.status, 0) << x.out << x.err;
  EXPECT_EQ(test::read_file(dir.file("out/LIST.TXT")), "the list\r\n");
}

TEST_F(Adapters, WrongCallsAndFailuresEndWithAMessageAndTheirStatus) {
  struct Case {
    std::vector<std::string> argv;
    int status;
    const char* err;  // what standard error must hold
    const char* out;  // what standard output must hold (zip reports there)
  };
  const Case cases[] = {
      {{adapter("pkzip")}, 2, "usage: pkzip -a ARCHIVE FILE...\n", ""},
      {{adapter("pkzip"), "a", "M", "LIST.TXT"}, 2, "usage: pkzip -a ARCHIVE FILE...\n", ""},
      {{adapter("lha"), "a", "M"}, 2, "usage: lha a ARCHIVE FILE...\n", ""},
      {{adapter("lha"), "-a", "M", "LIST.TXT"}, 2, "usage: lha a ARCHIVE FILE...\n", ""},
      {{adapter("lha"), "a", "M", "NOSUCH.TXT"}, 1, "lha: cannot read NOSUCH.TXT\n", ""},
      {{adapter("lha"), "a", "NODIR/M", "LIST.TXT"},
       1,
       "lha: jlha made no archive ",
       ""},  // jlha itself says 0
      // zip's own statuses: 12 nothing to do, 15 the archive cannot be written.
      {{adapter("pkzip"), "-a", "M", "NOSUCH.TXT"}, 12, "", "zip error: Nothing to do!"},
      {{adapter("pkzip"), "-a", "NODIR/M", "LIST.TXT"}, 15, "", "zip error: Could not create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] + " " + c.argv.back() : c.argv[0]);
    RunResult r = run(c.argv);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  EXPECT_FALSE(file_exists(dir.file("M.LZH")));
  EXPECT_FALSE(file_exists(dir.file("M.ZIP")));
}

}  // namespace
}  // namespace qx
