// The command line: the designed forms unchanged, the options before the path.
#include "quilldex/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx {
namespace {

// Runs parse_command_line on word lists and checks what it hands back: the path, the flags, the
// outputs or the error text. parse() supplies the program name, so a list holds just what a user
// types after it, and outputs() flattens the requests to strings, so that one comparison covers
// options, days, paths and order. The cases go from lines without options to options before a
// path, refused lines, --fix, and the feed that borrows its days from another output.
ParsedCommand parse(std::vector<const char*> words) {
  words.insert(words.begin(), "quilldex");
  return parse_command_line(static_cast<int>(words.size()), words.data());
}

using Kind = ParsedCommand::Kind;

// The outputs asked for, as "option path" or "option days path".
std::vector<std::string> outputs(const ParsedCommand& p) {
  std::vector<std::string> v;
  for (const OutputRequest& r : p.line.outputs) {
    std::string s(r.kind->option);
    // Zero days means the kind takes none, so the number is left out: "--json files.json", but
    // "--new-files 7 NEW.TXT".
    if (r.days) {
      s += ' ';
      s += std::to_string(r.days);
    }
    s += ' ';
    s += r.path;
    v.push_back(s);
  }
  return v;
}

TEST(CommandLine, DesignedFormsReadAsBefore) {
  EXPECT_EQ(parse({}).line.config_path, "QUILLDEX.CFG");
  EXPECT_EQ(parse({"C:\\BBS\\QDX.CFG"}).line.config_path, "C:\\BBS\\QDX.CFG");
  // Any single word is the path, an unknown option-like one too.
  EXPECT_EQ(parse({"--weird"}).line.config_path, "--weird");
  EXPECT_EQ(parse({"--help"}).kind, Kind::kHelp);
  EXPECT_EQ(parse({"--version"}).kind, Kind::kVersion);
  // No option was read, so the error stays empty; after an option, two paths give a text instead.
  ParsedCommand two = parse({"A.CFG", "B.CFG"});
  EXPECT_EQ(two.kind, Kind::kUsageError);
  EXPECT_EQ(two.error, "");
  // --help beside another word is no request for help.
  EXPECT_EQ(parse({"--help", "X"}).kind, Kind::kUsageError);
}

TEST(CommandLine, OptionsBeforeThePath) {
  // Kept in the table's order, whatever the order written.
  ParsedCommand p = parse({"--new-files", "7", "NEW.TXT", "--json", "files.json", "--html",
                           "C:\\WWW\\FILES.HTM", "BOARD.CFG"});
  ASSERT_EQ(p.kind, Kind::kRun);
  EXPECT_EQ(outputs(p), (std::vector<std::string>{"--html C:\\WWW\\FILES.HTM", "--json files.json",
                                                  "--new-files 7 NEW.TXT"}));
  // --new-files takes two words, --json and --html one each, so BOARD.CFG is the first word that
  // no option claims.
  EXPECT_EQ(p.line.config_path, "BOARD.CFG");
  EXPECT_FALSE(p.line.check);

  ParsedCommand c = parse({"--check"});
  EXPECT_TRUE(c.line.check);
  EXPECT_EQ(c.line.config_path, "QUILLDEX.CFG");
  // "--" ends the options: a configuration named like one can be given.
  EXPECT_EQ(parse({"--json", "x.json", "--", "--html"}).line.config_path, "--html");
  // Words after "--" are no longer compared with the options, so the flag stays unset as well.
  EXPECT_EQ(parse({"--", "--check"}).line.config_path, "--check");
  EXPECT_FALSE(parse({"--", "--check"}).line.check);
}

// Each with the reason the usage gives; an option given twice is named.
TEST(CommandLine, BadOptionsAreUsageErrorsThatSayWhy) {
  struct Case {
    std::vector<const char*> words;
    std::string error;
  };
  // The parser builds the upper bound from kMaxDays, so a change there must also move the 3650
  // here, the 3651 row and the accepted 3650 below.
  const std::string days = "--new-files needs a number of days from 1 to 3650 and a path";
  // An empty word counts as missing, 7x fails because the number must fill the whole word, and
  // "--" counts as an option, so two paths after it get a text. A repeated output is refused
  // before its own words are read.
  const Case cases[] = {
      {{"--html"}, "--html needs a path"},
      {{"--json", ""}, "--json needs a path"},
      {{"--new-files", "0", "NEW.TXT"}, days},
      {{"--new-files", "3651", "NEW.TXT"}, days},
      {{"--new-files", "7x", "NEW.TXT"}, days},
      {{"--new-files", "7"}, days},
      {{"--html", "a.htm", "A.CFG", "B.CFG"}, "only one configuration file may follow the options"},
      {{"--", "A.CFG", "B.CFG"}, "only one configuration file may follow the options"},
      {{"--html", "A.HTML", "--html", "B.HTML"}, "--html is given more than once"},
      {{"--html", "A.HTML", "--html", "A.HTML"}, "--html is given more than once"},
      {{"--json", "a", "--html", "h", "--json", "b"}, "--json is given more than once"},
      {{"--new-files", "7", "A", "--new-files", "8", "B"}, "--new-files is given more than once"},
      {{"--check", "--check"}, "--check is given more than once"},
      {{"--site"}, "--site needs a directory"},
      {{"--atom", "a.atom"}, "--atom needs --new-files DAYS PATH: the feed holds the new files"},
      {{"--new-files", "7", "N", "--site-url", "https://x"},
       "--site-url needs --atom: it adds the site's links to the feed"},
      {{"--site-url", "ftp://x"}, "--site-url needs a URL beginning with http:// or https://"},
      {{"--site-url", "http://x y"}, "--site-url needs a URL beginning with http:// or https://"},
      {{"--site-url", "http://x/\xC3\xA9"},
       "--site-url needs a URL beginning with http:// or https://"},
      {{"--site-url", "http://a", "--site-url", "http://b"}, "--site-url is given more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ParsedCommand p = parse(c.words);
    EXPECT_EQ(p.kind, Kind::kUsageError);
    EXPECT_EQ(p.error, c.error);
  }
  // Both ends of the range pass, next to the 0 and 3651 refused above.
  EXPECT_EQ(outputs(parse({"--new-files", "3650", "N.TXT"})),
            std::vector<std::string>{"--new-files 3650 N.TXT"});
  EXPECT_EQ(outputs(parse({"--new-files", "1", "N.TXT"})),
            std::vector<std::string>{"--new-files 1 N.TXT"});
}

TEST(CommandLine, FixStandsAloneBeforeThePath) {
  ParsedCommand f = parse({"--fix", "BOARD.CFG"});
  ASSERT_EQ(f.kind, Kind::kRun);
  EXPECT_TRUE(f.line.fix);
  EXPECT_EQ(f.line.config_path, "BOARD.CFG");
  EXPECT_TRUE(parse({"--fix"}).line.fix);
  EXPECT_EQ(parse({"--fix"}).line.config_path, "QUILLDEX.CFG");
  EXPECT_FALSE(parse({"--", "--fix"}).line.fix);
  // The clash is tested after the options are read, so it is found whichever of them comes first.
  const std::vector<std::vector<const char*>> bad = {
      {"--fix", "--check"},
      {"--check", "--fix"},
      {"--fix", "--html", "a.htm"},
      {"--json", "a.json", "--fix"},
      {"--fix", "--new-files", "7", "N.TXT"},
  };
  for (const auto& words : bad) {
    // A row needs at least two words, as the second one labels a failure.
    SCOPED_TRACE(words[1]);
    ParsedCommand p = parse(words);
    EXPECT_EQ(p.kind, Kind::kUsageError);
    EXPECT_EQ(p.error, "--fix takes no other option");
  }
  // Surplus paths are refused before the --fix rule is tested, so the text differs from the one
  // above and only the kind is compared.
  EXPECT_EQ(parse({"--fix", "A.CFG", "B.CFG"}).kind, Kind::kUsageError);
  EXPECT_EQ(parse({"--fix", "--fix"}).error, "--fix is given more than once");
}

// The feed takes the new-files list's days and the site's address.
TEST(CommandLine, TheFeedTakesTheNewFilesDaysAndTheSitesUrl) {
  // --atom may stand before --new-files, because the days are copied to the feed after the options
  // are read.
  ParsedCommand p = parse({"--atom", "new.atom", "--site", "www", "--site-url",
                           "https://files.example.org/www", "--new-files", "30", "N.TXT"});
  ASSERT_EQ(p.kind, Kind::kRun) << p.error;
  EXPECT_EQ(outputs(p),
            (std::vector<std::string>{"--new-files 30 N.TXT", "--site www", "--atom 30 new.atom"}));
  // back() is the feed, whose row comes last among the three kinds asked for.
  EXPECT_EQ(p.line.outputs.back().url, "https://files.example.org/www");
  EXPECT_EQ(parse({"--new-files", "7", "N", "--atom", "a"}).line.outputs.back().url, "");
}

}  // namespace
}  // namespace qx
