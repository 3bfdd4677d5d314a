// The table of outputs: every row's sink checks the entries it is handed
// against the headings and totals it is given and fails, leaving the old
// file, when they differ; the help lines come from the rows; the sinks are
// built in the table's order.
#include "quilldex/outputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "support/support.h"
#include "support/walks.h"

namespace qx {
namespace {

// A request for an output of the kind, written into dir.
OutputRequest request(const OutputKind& kind, const test::ScratchDir& dir) {
  OutputRequest r{&kind, dir.file("out"), 0};
  if (kind.args == OutputArgs::kDaysPath) r.days = 7;
  if (kind.args == OutputArgs::kDir) {
    EXPECT_EQ(::mkdir(r.path.c_str(), 0755), 0);
  }
  return r;
}

TEST(Outputs, EveryOutputChecksItsEntriesAgainstTheHeadingsAndTotals) {
  Catalogue cat;
  cat.dirs = test::walk_dirs();
  for (const OutputKind& kind : output_kinds()) {
    SCOPED_TRACE(kind.option);
    test::ScratchDir dir;
    const OutputRequest r = request(kind, dir);
    if (kind.args != OutputArgs::kDir) test::write_file(r.path, "old");
    const std::vector<std::string> before = test::list_dir(dir.path());
    for (const test::FaultyWalk& w : test::faulty_walks()) {
      SCOPED_TRACE(w.what);
      try {
        std::unique_ptr<ListSink> sink = kind.make(r, cat, WorkerBudget{});
        w.walk(*sink);
        sink->finish();
        ADD_FAILURE() << "the sink took the walk";
      } catch (const FatalError& e) {
        EXPECT_EQ(e.message.rfind("Unable to write ", 0), 0u) << e.message;
        EXPECT_EQ(e.argument, r.path);
        EXPECT_EQ(e.err, 0);
        EXPECT_EQ(e.reason, "entries differ from the totals");
      }
      EXPECT_EQ(test::list_dir(dir.path()), before);
      if (kind.args != OutputArgs::kDir) {
        EXPECT_EQ(test::read_file(r.path), "old");
      }
    }
    // The whole walk: an entry listed by two directories counts once.
    std::unique_ptr<ListSink> sink = kind.make(r, cat, WorkerBudget{});
    test::whole_walk(*sink);
    sink->finish();
    sink->commit();
    if (kind.args != OutputArgs::kDir) {
      EXPECT_NE(test::read_file(r.path), "old");
    }
  }
}

TEST(Outputs, OptionsAreDistinctAndTheirHelpIsAligned) {
  std::set<std::string_view> options;
  for (const OutputKind& kind : output_kinds()) {
    EXPECT_TRUE(options.insert(kind.option).second) << kind.option;
    EXPECT_EQ(kind.option.substr(0, 2), "--");
    EXPECT_NE(kind.option, "--check");
    EXPECT_FALSE(kind.name.empty());
  }
  std::string out;
  append_option_help(out, "--html PATH", "one line");
  append_option_help(out, "--new-files DAYS PATH", "first line\nsecond line");
  append_option_help(out, "--", "ends");
  EXPECT_EQ(out,
            "  --html PATH   one line\n"
            "  --new-files DAYS PATH  first line\n"
            "                second line\n"
            "  --            ends\n");
  for (const OutputKind& kind : output_kinds()) {
    std::string lines;
    append_option_help(lines, option_synopsis(kind), kind.help);
    for (std::size_t at = 0, lf; (lf = lines.find('\n', at)) != std::string::npos; at = lf + 1)
      EXPECT_LE(lf - at, 80u) << lines;
  }
}

TEST(Outputs, SynopsisNamesTheWordsThatFollowTheOption) {
  const OutputKind path{"--x", OutputArgs::kPath, "x", "", false, nullptr};
  const OutputKind days{"--y", OutputArgs::kDaysPath, "y", "", false, nullptr};
  const OutputKind dir{"--z", OutputArgs::kDir, "z", "", false, nullptr};
  EXPECT_EQ(option_synopsis(path), "--x PATH");
  EXPECT_EQ(option_synopsis(days), "--y DAYS PATH");
  EXPECT_EQ(option_synopsis(dir), "--z DIR");
}

// The paths for the refusal carry each output's name; the sinks are made,
// new files and all, only for the outputs asked for.
TEST(Outputs, PathsAndSinksOfTheOutputsAskedFor) {
  test::ScratchDir dir;
  Catalogue cat;
  cat.dirs = test::walk_dirs();
  std::vector<OutputRequest> asked;
  for (const OutputKind& kind : output_kinds()) {
    if (kind.args == OutputArgs::kDir) continue;
    OutputRequest r{&kind, dir.file(std::string(kind.option.substr(2))), 7};
    asked.push_back(r);
  }
  ASSERT_GE(asked.size(), 2u);
  const std::vector<NamedInput> paths = output_paths(asked);
  ASSERT_EQ(paths.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(paths[i].first, asked[i].kind->name);
    EXPECT_EQ(paths[i].second, asked[i].path);
  }
  {
    const auto sinks = make_outputs({asked.data(), 1}, cat, WorkerBudget{});
    EXPECT_EQ(sinks.size(), 1u);
    EXPECT_EQ(test::list_dir(dir.path()).size(), 1u);  // the one new file
  }
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{});  // dropped, not committed
  EXPECT_EQ(make_outputs({}, cat, WorkerBudget{}).size(), 0u);
}

}  // namespace
}  // namespace qx
