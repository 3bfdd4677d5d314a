// The command line: the designed forms unchanged, the options before the path.
#include "quilldex/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx {
namespace {

ParsedCommand parse(std::vector<const char*> words) {
  words.insert(words.begin(), "quilldex");
  return parse_command_line(static_cast<int>(words.size()), words.data());
}

using Kind = ParsedCommand::Kind;

TEST(CommandLine, DesignedFormsReadAsBefore) {
  EXPECT_EQ(parse({}).line.config_path, "QUILLDEX.CFG");
  EXPECT_EQ(parse({"C:\\BBS\\QDX.CFG"}).line.config_path, "C:\\BBS\\QDX.CFG");
  // Any single word is the path, an unknown option-like one too.
  EXPECT_EQ(parse({"--weird"}).line.config_path, "--weird");
  EXPECT_EQ(parse({"--help"}).kind, Kind::kHelp);
  EXPECT_EQ(parse({"--version"}).kind, Kind::kVersion);
  ParsedCommand two = parse({"A.CFG", "B.CFG"});
  EXPECT_EQ(two.kind, Kind::kUsageError);
  EXPECT_EQ(two.error, "");
  // --help beside another word is no request for help.
  EXPECT_EQ(parse({"--help", "X"}).kind, Kind::kUsageError);
}

TEST(CommandLine, OptionsBeforeThePath) {
  ParsedCommand p = parse({"--html", "C:\\WWW\\FILES.HTM", "--json", "files.json", "--new-files",
                           "7", "NEW.TXT", "BOARD.CFG"});
  ASSERT_EQ(p.kind, Kind::kRun);
  EXPECT_EQ(p.line.html_path, "C:\\WWW\\FILES.HTM");
  EXPECT_EQ(p.line.json_path, "files.json");
  EXPECT_EQ(p.line.new_files_days, 7);
  EXPECT_EQ(p.line.new_files_path, "NEW.TXT");
  EXPECT_EQ(p.line.config_path, "BOARD.CFG");
  EXPECT_FALSE(p.line.check);

  ParsedCommand c = parse({"--check"});
  EXPECT_TRUE(c.line.check);
  EXPECT_EQ(c.line.config_path, "QUILLDEX.CFG");
  // "--" ends the options: a configuration named like one can be given.
  EXPECT_EQ(parse({"--json", "x.json", "--", "--html"}).line.config_path, "--html");
  EXPECT_EQ(parse({"--", "--check"}).line.config_path, "--check");
  EXPECT_FALSE(parse({"--", "--check"}).line.check);
}

TEST(CommandLine, BadOptionValuesAreUsageErrors) {
  const std::vector<std::vector<const char*>> bad = {
      {"--html"},
      {"--json", ""},
      {"--new-files", "0", "NEW.TXT"},
      {"--new-files", "3651", "NEW.TXT"},
      {"--new-files", "7x", "NEW.TXT"},
      {"--new-files", "7"},
      {"--html", "a.htm", "A.CFG", "B.CFG"},
  };
  for (const auto& words : bad) {
    SCOPED_TRACE(words[0]);
    EXPECT_EQ(parse(words).kind, Kind::kUsageError);
  }
  EXPECT_EQ(parse({"--new-files", "3650", "N.TXT"}).line.new_files_days, 3650);
  EXPECT_EQ(parse({"--new-files", "1", "N.TXT"}).line.new_files_days, 1);
}

TEST(CommandLine, FixStandsAloneBeforeThePath) {
  ParsedCommand f = parse({"--fix", "BOARD.CFG"});
  ASSERT_EQ(f.kind, Kind::kRun);
  EXPECT_TRUE(f.line.fix);
  EXPECT_EQ(f.line.config_path, "BOARD.CFG");
  EXPECT_TRUE(parse({"--fix"}).line.fix);
  EXPECT_EQ(parse({"--fix"}).line.config_path, "QUILLDEX.CFG");
  EXPECT_FALSE(parse({"--", "--fix"}).line.fix);
  const std::vector<std::vector<const char*>> bad = {
      {"--fix", "--check"},
      {"--check", "--fix"},
      {"--fix", "--html", "a.htm"},
      {"--json", "a.json", "--fix"},
      {"--fix", "--new-files", "7", "N.TXT"},
  };
  for (const auto& words : bad) {
    SCOPED_TRACE(words[1]);
    ParsedCommand p = parse(words);
    EXPECT_EQ(p.kind, Kind::kUsageError);
    EXPECT_EQ(p.error, "--fix takes no other option");
  }
  EXPECT_EQ(parse({"--fix", "A.CFG", "B.CFG"}).kind, Kind::kUsageError);
}

}  // namespace
}  // namespace qx
