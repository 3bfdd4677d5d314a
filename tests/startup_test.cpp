// quilldex started without a terminal (as from cron): the command line, the
// configuration file's failure on standard error, and a quiet normal run.
#include <gtest/gtest.h>

#include <algorithm>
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
  test::RunOptions opts;
  opts.cwd = dir.path();
  return test::run_program("quilldex", args, opts);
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

// Strict options: an option given twice, a bad option value or a second
// configuration file after options is a usage error that says why and lists
// the options; an output named like a temporary file in any letter case is
// refused. Each ends with status 1 and writes nothing.
TEST(Startup, OptionErrorsSayWhyAndWriteNothing) {
  ScratchDir dir;
  write_board(dir);
  write_file(dir.file("QUILLDEX.CFG"), kConfig);
  const std::string usage = "\n\nUsage: QUILLDEX [options] [config file]\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;  // for a usage error: the reason, followed by the options
    bool usage;
  };
  const Case cases[] = {
      {{"--html", "A.HTML", "--html", "B.HTML"}, "--html is given more than once", true},
      {{"--json", "a.json", "--json", "b.json"}, "--json is given more than once", true},
      {{"--new-files", "7", "A.TXT", "--new-files", "7", "B.TXT"},
       "--new-files is given more than once",
       true},
      {{"--check", "--check"}, "--check is given more than once", true},
      {{"--new-files", "0", "N.TXT"},
       "--new-files needs a number of days from 1 to 3650 and a path",
       true},
      {{"--html", "p.html", "QUILLDEX.CFG", "QUILLDEX.CFG"},
       "only one configuration file may follow the options",
       true},
      {{"--html", "$qxtemp.gam"}, "Output file is also the temporary file $qxtemp.gam\n", false},
      {{"--json", "$QXTEMP.gam"}, "Output file is also the temporary file $QXTEMP.gam\n", false},
      {{"--new-files", "7", "./$QxTemp.Gam"},
       "Output file is also the temporary file ./$QxTemp.Gam\n",
       false},
  };
  const std::vector<std::string> before = test::list_dir(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    for (int run = 0; run < 2; ++run) {  // the same answer every time
      RunResult r = quilldex(dir, c.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      if (c.usage) {
        const std::string head = "\nInvalid command line\n\n" + c.err + usage;
        EXPECT_EQ(r.err.substr(0, head.size()), head);
        for (const char* option :
             {"  --html PATH", "  --json PATH", "  --new-files DAYS PATH", "  --check", "  --  "})
          EXPECT_NE(r.err.find(option, head.size()), std::string::npos) << option << r.err;
      } else {
        EXPECT_EQ(r.err, c.err);
      }
      EXPECT_EQ(test::list_dir(dir.path()), before);
    }
  }
}

// --help and --version alone answer on standard output with status 0; any
// other single argument, however much it looks like an option, is still the
// configuration path (or quillvet's FMS file), and two arguments stay a
// usage error.
TEST(Startup, HelpAndVersionAloneAnswerAndEverythingElseIsAPath) {
  ScratchDir dir;
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string out;  // standard output; for --help, how it starts
    std::string err;
  };
  const std::string no_file = " : No such file or directory\n";
  const std::string vet_usage = "\nInvalid command line\n\nUsage: QUILLVET <FMS filename>\n";
  const Case cases[] = {
      {"quilldex", {"--help"}, 0, "Usage: quilldex [OPTION]... [CONFIG-FILE]\n", ""},
      {"quilldex", {"--version"}, 0, "quilldex 2.60\n", ""},
      {"quilldex", {"-h"}, 1, "", "Error opening config file -h" + no_file},
      {"quilldex", {"--HELP"}, 1, "", "Error opening config file --HELP" + no_file},
      {"quilldex",
       {"--help", "x"},
       1,
       "",
       "\nInvalid command line\n\nUsage: QUILLDEX <config file>\n"},
      {"quillvet", {"--help"}, 0, "Usage: quillvet FMS-FILE\n", ""},
      {"quillvet", {"--version"}, 0, "quillvet 1.10\n", ""},
      {"quillvet",
       {"--versions"},
       1,
       "QUILLVET version 1.10\n\nUnable to open FMS file: --versions\n",
       "quillvet: --versions: No such file or directory\n"},
      {"quillvet", {"--version", "x"}, 1, "", vet_usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[0]);
    test::RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = test::run_program(c.program, c.args, opts);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0 || c.args[0] != "--help") {
      EXPECT_EQ(r.out, c.out);
      continue;
    }
    // A short usage that names the environment variables.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    EXPECT_NE(r.out.find("QUILLDEX_DRIVE_<L>"), std::string::npos) << r.out;
    if (std::string(c.program) == "quilldex") {
      for (const char* named : {"QUILLDEX_ARCHIVER_TIMEOUT", "SOURCE_DATE_EPOCH", "--html PATH",
                                "--json PATH", "--new-files DAYS PATH", "--check"})
        EXPECT_NE(r.out.find(named), std::string::npos) << named;
    }
    EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 24) << r.out;
  }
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

// On a terminal (script gives quilldex one) the screen's cursor is the
// blinking underline while the run lasts; the last thing the run sends
// gives the terminal its own cursor shape back, shown.
TEST(Startup, NormalRunOnATerminalEndsWithTheTerminalsOwnCursorShape) {
  if (!test::file_exists("/usr/bin/script")) GTEST_SKIP() << "script is not installed";
  ScratchDir dir;
  write_board(dir);
  write_file(dir.file("QUILLDEX.CFG"), kConfig);
  test::RunOptions opts;
  opts.cwd = dir.path();
  opts.env["TERM"] = "xterm";
  RunResult r = test::run(
      {"/usr/bin/script", "-q", "-e", "-c",
       test::shell_command(test::through_emulator({test::program("quilldex")})), "/dev/null"},
      opts);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string underline = "\x1b[3 q", own = "\x1b[0 q", shown = "\x1b[?25h";
  std::size_t last_underline = r.out.rfind(underline);
  ASSERT_NE(last_underline, std::string::npos);
  std::size_t reset = r.out.rfind(own);
  ASSERT_NE(reset, std::string::npos);
  EXPECT_GT(reset, last_underline);
  EXPECT_EQ(r.out.substr(reset), own + shown);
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
