// quilldex started without a terminal (as from cron): the command line, the
// configuration file's failure on standard error, and a quiet normal run.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"

namespace qx {
namespace {

using test::RunResult;
using test::ScratchDir;
using test::write_file;

// A board of one directory and one catalogue, enough for a complete run.
void write_board(const ScratchDir& dir) {
  write_file(dir.file("DIRS.TXT"), "\"GAMES\" \"GAM\" \"Games and puzzles\"\r\n");
  write_file(dir.file("FILES.FMS"),
             "\\FMS TOP                                                \r\n"
             "GAMES12.ZIP       345  01-15-93 Assorted card games  GAM\r\n"
             "  for two to four players                               \r\n");
}

const char kConfig[] = "FILES.FMS\r\nDIRS.TXT\r\nMASTER.LST\r\nTest Board\r\nA\r\nN\r\n";

RunResult quilldex(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {test::build_dir() + "/quilldex"};
  argv.insert(argv.end(), args.begin(), args.end());
  test::RunOptions opts;
  opts.cwd = dir.path();
  return test::run(argv, opts);
}

TEST(Startup, MissingDefaultConfigFails) {
  ScratchDir dir;
  RunResult r = quilldex(dir, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error opening config file QUILLDEX.CFG : No such file or directory\n");
}

TEST(Startup, ConfigPathsAreUsedAsGiven) {
  ScratchDir dir;
  const std::string long_path = "no/such/" + std::string(120, 'd') + "/QUILLDEX.CFG";
  struct Case {
    std::string path, err;
  } cases[] = {
      {"OTHER.CFG", "No such file or directory"},
      {long_path, "No such file or directory"},  // longer than 79: used whole
      {".", "Is a directory"},
  };
  for (const auto& c : cases) {
    RunResult r = quilldex(dir, {c.path});
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error opening config file " + c.path + " : " + c.err + "\n");
  }
}

TEST(Startup, TwoOrMoreArgumentsAreAUsageError) {
  ScratchDir dir;
  write_board(dir);
  write_file(dir.file("QUILLDEX.CFG"), kConfig);
  for (const auto& args : {std::vector<std::string>{"a", "b"},
                           std::vector<std::string>{"QUILLDEX.CFG", "QUILLDEX.CFG", "x"}}) {
    RunResult r = quilldex(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nInvalid command line\n\nUsage: QUILLDEX <config file>\n");
  }
  EXPECT_FALSE(test::file_exists(dir.file("MASTER.LST")));  // nothing was run
}

TEST(Startup, GoodConfigRunsToANormalEndSilently) {
  ScratchDir dir;
  write_board(dir);
  write_file(dir.file("QUILLDEX.CFG"), kConfig);
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"quilldex.cfg"}}) {
    RunResult r = quilldex(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST(Startup, LaterFailuresAlsoGiveTheWholeLine) {
  ScratchDir dir;
  write_file(dir.file("QUILLDEX.CFG"), kConfig);  // DIRS.TXT does not exist
  RunResult r = quilldex(dir, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error opening category file DIRS.TXT : No such file or directory\n");
}

}  // namespace
}  // namespace qx
