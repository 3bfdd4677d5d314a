// The run's exit status and its one report of a failure: a configuration
// file that cannot be opened ends the run with status 1, the message in the
// settings panel and on standard error; a directory file that cannot be
// opened, after the settings line is shown, in the status panel; and every
// output the same whatever the run's budget of workers, on a board that
// fills the outputs' queues many times over (the test that ThreadSanitizer
// runs on the real walk).
#include "quilldex/run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "screen/screen.h"
#include "support/board.h"
#include "support/workdir.h"

namespace qx {
namespace {

std::string row(const Screen& s, int r) {
  std::string out;
  for (int c = 3; c <= 76; ++c) out += static_cast<char>(s.cell(c, r).ch);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

TEST(Run, MissingConfigFileEndsWithStatus1InTheSettingsPanel) {
  test::InScratchDir wd;
  Screen screen;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run("NOPE.CFG", screen), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error opening config file NOPE.CFG : No such file or directory\n");
  EXPECT_EQ(row(screen, 21), "Error opening config file NOPE.CFG : No such file or directory");
  EXPECT_TRUE(screen.cursor_visible());
}

TEST(Run, MissingDirectoryFileIsReportedInTheStatusPanel) {
  test::InScratchDir wd;
  test::write_file("QUILLDEX.CFG", "A.FMS\r\nNODIRS.TXT\r\nLIST.TXT\r\nTitle\r\nA\r\nN\r\n");
  Screen screen;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run("QUILLDEX.CFG", screen), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error opening category file NODIRS.TXT : No such file or directory\n");
  EXPECT_EQ(row(screen, 11), std::string(15, ' ') + "Error opening category file NODIRS.TXT");
  EXPECT_EQ(row(screen, 21).substr(0, 17), "  sort type - Alp");
}

TEST(Run, NormalEndLeavesABlankScreenAndStatus0) {
  test::InScratchDir wd;
  test::write_file("QUILLDEX.CFG", "A.FMS\r\nDIRS.TXT\r\nLIST.TXT\r\nTitle\r\nA\r\nN\r\n");
  test::write_file("DIRS.TXT", "\"GAMES\" \"GAM\" \"Games\"\r\n");
  test::write_file("A.FMS", "GAMES.ZIP  10  01-01-93 Cards                            GAM\r\n");
  Screen screen;
  EXPECT_EQ(run("QUILLDEX.CFG", screen), 0);
  for (int r = 1; r <= kScreenRows; ++r) EXPECT_EQ(row(screen, r), "") << r;
  EXPECT_EQ(screen.cell(1, 1).attr, 7);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_NE(test::read_file("LIST.TXT").find("GAMES.ZIP  10  01-01-93 Cards"), std::string::npos);
}

// The output of the table with that option, asked for.
OutputRequest asked(std::string_view option, std::string path, int days = 0) {
  for (const OutputKind& kind : output_kinds())
    if (kind.option == option) return OutputRequest{&kind, std::move(path), days};
  ADD_FAILURE() << "no output " << option;
  return {};
}

TEST(Run, EveryOutputTheSameWhateverTheWorkers) {
  test::InScratchDir wd;
  // Today fixed for every run (the run reads it from the environment),
  // the environment as it was afterwards.
  struct FixedToday {
    const char* was = std::getenv("SOURCE_DATE_EPOCH");
    std::string old = was ? was : "";
    FixedToday() { ::setenv("SOURCE_DATE_EPOCH", "820454400", 1); }  // 1996-01-01
    ~FixedToday() {
      if (was)
        ::setenv("SOURCE_DATE_EPOCH", old.c_str(), 1);
      else
        ::unsetenv("SOURCE_DATE_EPOCH");
    }
  } today;
  test::BoardPlan plan;
  plan.entries = 110000;
  plan.files = 3;
  plan.dirs = 6;
  test::write_board(plan, ".");
  const char* outputs[] = {"MASTER.TXT", "p.html", "c.json", "n.txt"};
  std::map<std::string, std::string> inline_files;  // all on the run's thread
  for (const WorkerBudget budget :
       {WorkerBudget{0, 0}, WorkerBudget{1, 1}, WorkerBudget{3, kEveryOutput}}) {
    SCOPED_TRACE(std::to_string(budget.pool) + " " + std::to_string(budget.behind));
    RunOptions opts;
    opts.workers = budget;
    opts.command.outputs = {asked("--html", "p.html"), asked("--json", "c.json"),
                            asked("--new-files", "n.txt", 1460)};
    Screen screen;
    ASSERT_EQ(run("QUILLDEX.CFG", screen, opts), 0);
    for (const char* o : outputs) {
      const std::string bytes = test::read_file(o);
      if (inline_files.size() < std::size(outputs))
        inline_files[o] = bytes;
      else
        EXPECT_TRUE(bytes == inline_files[o]) << o << " differs";
    }
  }
  // Large enough that each output's queue fills twice over: a batch holds
  // at most 256 KiB of the lines, a queue 32 batches.
  EXPECT_GT(inline_files["MASTER.TXT"].size(), 2u * 32 * (256u << 10));
}

}  // namespace
}  // namespace qx
