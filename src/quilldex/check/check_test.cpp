/*
 * Runs the checks on small made-up inputs and compares what they report. Configuration and
 * directory text is read from memory, while FMS chains are written to a scratch directory,
 * resolved from their first file and passed through CatalogueCheck. Chain results go through
 * format_finding and are compared as whole strings, so the wording, the line numbers and the order
 * of the findings are all pinned. The builders entry, other and lines give 56-character lines
 * ending in CR LF; fixed offsets, expected columns and block sizes in the tests rest on that
 * layout, so a change to it must be carried through to them.
 */
#include "quilldex/check/check.h"

#include <gtest/gtest.h>

#include "quilldex/scan/chain.h"
#include "quilldex/scan/entry_blocks.h"
#include "quilldex/setup/config.h"
#include "quilldex/setup/dirfile.h"
#include "support/workdir.h"

namespace qx {
namespace {

// Reads the same bytes twice through one reader: parse_config takes the settings first, then
// seek(0) goes back so that check_config numbers the lines from 1. Without the rewind the check
// would start where the parser stopped.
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
  // The limits are tried from both sides: -32768 and 32767 pass, 32768 does not. 65536,1 is there
  // because 65536 cut to 16 bits becomes 0, which would make it look like the valid range 0,1.
  // +1,+1 shows that low may equal high, and 5,10,20 that a third number is refused.
  const Case cases[] = {
      {"0,32767", false},  {" 5, 10", false}, {"-3,7", false}, {"+1,+1", false},
      {"-32768,0", false}, {"10,", true},     {"5", true},     {"65536,1", true},
      {"10,5", true},      {"5,10,20", true}, {"1;2", true},   {"0,32768", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line10);
    Findings f = config_findings(head + c.line10 + "\n");
    // ASSERT and not EXPECT, because f[0] is read next and must not be touched when the list is
    // empty.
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
  // Cuts or pads the name to 13 characters. Size, date and their blanks take 20 more, so the entry
  // number, or the blank before desc when there is none, starts at offset 33. With no number, desc
  // stands at offsets 34 to 37, which a test below overwrites by position.
  name.resize(13, ' ');
  std::string line = name + "     345  01-15-93  " + number + " desc";
  // Cutting or padding to 53 puts the code in the last three columns, 54 to 56. The total is 56
  // only for a code of three characters.
  line.resize(53, ' ');
  return line + code;
}

// Any other line, filled with blanks to 56 characters.
std::string other(std::string text) {
  // Counts bytes and also cuts longer text. A test that wants a line of another length must
  // therefore change the result afterwards, as other("  x") + "yz" does to get 58.
  text.resize(56, ' ');
  return text;
}

// Lines joined with CR LF, the last one too.
std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  // The two bytes of the line end make a 56-character line take 58 bytes in the file, the figure
  // the block test divides by.
  for (const std::string& l : ls) out += l + "\r\n";
  return out;
}

// The findings of a chain of files written to a scratch directory, the
// first file named first, read as the check reads them.
Findings chain_findings(const std::vector<std::pair<std::string, std::string>>& files,
                        bool range_as_written = true) {
  // The files are written through wd, but resolve_chain below gets the bare name, so the scratch
  // directory has to be the working directory until the chain is resolved. The bare name is also
  // why findings begin with A.FMS and not with a longer path.
  test::InScratchDir wd;
  for (const auto& [name, bytes] : files) test::write_file(wd.file(name), bytes);
  // Two codes of one directory (UTL and DSK in UTILS) and one code shared by two directories (BBS
  // in COMMS and SYSOPS) let the tests tell a repeated code from a name that really lands in two
  // places.
  const DirectoryList dirs = {
      {"UTILS", {"UTL", "DSK"}, ""}, {"COMMS", {"COM", "BBS"}, ""}, {"SYSOPS", {"SYS", "BBS"}, ""}};
  Config config;
  config.listfile = "MASTER.TXT";
  // Low keeps its default, which the expected text shows as 0, so the range is 0 to 100 and an
  // entry numbered 900 falls outside it.
  config.rangehi = 100;
  CatalogueCheck check("Q.CFG", config, dirs, build_codes(dirs), range_as_written);
  // Starts from the first file alone; a later file is read only if the header of the one before it
  // names it with CH(. A file in the list that no header names would be written and then ignored.
  check.add_files(resolve_chain(files[0].first).files);
  return check.finish();
}

// Turns findings into their printed form, so that one comparison covers file, line, text and
// order, and a failure shows the readable lines.
std::vector<std::string> formatted(const Findings& found) {
  std::vector<std::string> out;
  for (const Finding& f : found) out.push_back(format_finding(f));
  return out;
}

// A name is a finding when its entries land in other directories: not for
// two codes of one directory, nor for one entry whose code two directories
// share. Names compare as DOS compares them, and a last line without its
// line end has the chain's length.
TEST(CatalogueCheck, SameNameInAnotherDirectoryOnly) {
  const std::string bytes = entry("TOOL.ZIP", "UTL") + "\r\n" + entry("TOOL.ZIP", "DSK") + "\r\n" +
                            entry("DOOR.ZIP", "BBS") + "\r\n" + entry("MODEM.ZIP", "COM") + "\r\n" +
                            entry("modem.zip", "SYS");
  // The finding stands at the later entry, with the name spelled as it is there, and points back
  // to the earlier one.
  EXPECT_EQ(formatted(chain_findings({{"F.FMS", bytes}})),
            std::vector<std::string>{
                "F.FMS line 5: modem.zip is listed in SYSOPS here and in COMMS by F.FMS line 4; "
                "remove one of the two entries or correct its code"});
}

// Entries the number range leaves out are findings only when the range is
// not the one line 10 says.
TEST(CatalogueCheck, EntriesOutsideTheRangeWhenItIsNotAsWritten) {
  // 900 is above the upper limit of 100. The two calls below read the same bytes, so the flag
  // alone decides whether the omission is reported.
  const std::string bytes = lines({entry("=LIST.ZIP", "COM", "900")});
  EXPECT_TRUE(chain_findings({{"F.FMS", bytes}}, true).empty());
  EXPECT_EQ(formatted(chain_findings({{"F.FMS", bytes}}, false)),
            std::vector<std::string>{
                "F.FMS line 1: 1 numbered entry outside the range 0 to 100 of Q.CFG line 10, left "
                "out of the list (the first of them here); correct the range"});
}

// Each slip in the lines of a chain, with the exact findings it gives.
TEST(CatalogueCheck, EachSlipInTheLinesIsNamedWithItsFix) {
  const std::string top = other("\\FMS TOP");
  // Puts five bytes in place of the four of desc, giving 57 bytes but 56 characters. The case
  // using it expects the UTF-8 finding and no length finding.
  const std::string cafe = entry("CAFE.ZIP", "UTL").replace(34, 4, "Caf\xC3\xA9");
  std::string tab_desc = entry("TABS.ZIP", "UTL");
  // Offset 39 is column 40, a blank after desc. Overwriting it keeps the line at 56 characters, so
  // the tab is the one slip in it.
  tab_desc[39] = '\t';
  std::string tab_name = entry("TAB.ZIP", "UTL");
  // TAB.ZIP is seven characters long, so offset 7 is the first blank behind it, column 8, still
  // within the name field. This gives the other wording, that the fields are read wrongly.
  tab_name[7] = '\t';
  // The first of files is where the chain starts, and found lists the complete expected output in
  // order; an empty found means that the lines must pass without a finding.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"a trimmed header of the chain's first file",
       {{"A.FMS", lines({"\\FMS TOP CH(B.FMS)", entry("ONE.ZIP", "UTL"), other("  about it")})},
        {"B.FMS", lines({other("\\FMS TOP"), entry("TWO.ZIP", "UTL"), entry("SIX.ZIP", "DSK")})}},
       {"A.FMS line 1: 18 characters, while the other 5 lines of the chain are 56, and the run "
        "takes the record length of the whole chain from this line: pad the line to 56 "
        "characters (--fix repairs this)"}},
      {"trimmed lines in the second file",
       {{"A.FMS", lines({other("\\FMS TOP CH(B.FMS)"), entry("ONE.ZIP", "UTL"), other("  x")})},
        {"B.FMS", lines({other("\\FMS TOP"), entry("TWO.ZIP", "UTL"), "  trimmed", "  trimmed too",
                         entry("SIX.ZIP", "DSK")})}},
       {"B.FMS line 3: 2 lines are not 56 characters like the other 6 lines of the chain (the "
        "first of them, this one, is 9): pad each to 56 characters (--fix repairs this)"}},
      {"one line too long and one trimmed",
       {{"A.FMS", lines({top, entry("ONE.ZIP", "UTL"), other("  x") + "yz", "  short"})}},
       {"A.FMS line 3: 2 lines are not 56 characters like the other 2 lines of the chain (the "
        "first of them, this one, is 58): make each 56 characters long"}},
      {"lines of other lengths in two files",
       {{"A.FMS", lines({other("\\FMS TOP CH(B.FMS)"), entry("ONE.ZIP", "UTL"), "  trimmed"})},
        {"B.FMS", lines({other("\\FMS TOP"), entry("TWO.ZIP", "UTL"), other("  x") + "  "})}},
       {"A.FMS line 3: 9 characters, while most lines (4 of 6) of the chain are 56: pad the line "
        "to 56 characters (--fix repairs this)",
        "B.FMS line 3: 58 characters, while most lines (4 of 6) of the chain are 56: shorten the "
        "line to 56 characters"}},
      {"a continuation line begun with a tab, in a TOP file",
       {{"A.FMS", lines({top, entry("ONE.ZIP", "UTL"), other("\tabout it"), other("  and more"),
                         entry("TWO.ZIP", "UTL")})}},
       {"A.FMS line 3: begins with a tab: a continuation line begins with a blank, so the line is "
        "left out of the list; put blanks in place of the tab",
        "A.FMS line 4: 1 continuation line follows no entry line, so the list leaves it out: in a "
        "TOP file an entry's continuation lines stand right below it, with no other line between; "
        "move them below their entry line"}},
      {"tabs in a description and in a name field",
       {{"A.FMS", lines({top, tab_desc, tab_name})}},
       {"A.FMS line 2: a tab at column 40: the list copies it as it is, and a viewer shows it as "
        "1 to 8 blanks, which moves the text after it out of its columns; put blanks in place of "
        "the tab (--fix repairs this)",
        "A.FMS line 3: a tab at column 8, among the entry's name, size and date fields: the run "
        "parts these fields at blanks, so it reads them wrongly; put blanks in place of the tab "
        "(--fix repairs this)"}},
      {"UTF-8 text, which makes the line one byte longer and nothing else",
       {{"A.FMS", lines({top, entry("ONE.ZIP", "UTL"), cafe})}},
       {"A.FMS line 3: UTF-8 text (\xC3\xA9 as 2 bytes), which the list shows as other "
        "characters: save the file in code page 437 (--fix repairs this)"}},
      {"UTF-8 text that code page 437 cannot show, on several lines",
       {{"A.FMS",
         lines({top, other("  5 E a month").replace(4, 1, "\xE2\x82\xAC"), entry("ONE.ZIP", "UTL"),
                other("  10 E a year").replace(5, 1, "\xE2\x82\xAC")})}},
       {"A.FMS line 2: 2 lines hold UTF-8 text (the first of them here, \xE2\x82\xAC as 3 bytes, "
        "which code page 437 does not have), which the list shows as other characters: save the "
        "file in code page 437",
        "A.FMS line 2: 1 continuation line follows no entry line, so the list leaves it out: in a "
        "TOP file an entry's continuation lines stand right below it, with no other line between; "
        "move them below their entry line"}},
      {"continuation lines below the last entry of a file with a header but no TOP",
       {{"A.FMS",
         lines({other("\\FMS"), other("  about one"), entry("ONE.ZIP", "UTL"), other("  about two"),
                other("  Uploaded by Sysop"), entry("TWO.ZIP", "UTL"), other("  more about two"),
                other("  and yet more"), other("")})}},
       {"A.FMS line 7: 2 continuation lines stand at the end of the file below the last entry "
        "line (the first of them here), so the list leaves them out: in a file without TOP in its "
        "header an entry's continuation lines stand above it; if this file's stand below their "
        "entries, add the word TOP to its header line"}},
      {"the same in a file without a header",
       {{"A.FMS", lines({entry("ONE.ZIP", "UTL"), other("  about one")})}},
       {"A.FMS line 2: 1 continuation line stands at the end of the file below the last entry "
        "line, so the list leaves it out: in a file without TOP in its header an entry's "
        "continuation lines stand above it; if this file's stand below their entries, begin it "
        "with the header line \\FMS TOP"}},
      {"continuation lines above a comment line, not TOP",
       {{"A.FMS", lines({other("  about one"), other("* tools"), entry("ONE.ZIP", "UTL")})}},
       {"A.FMS line 1: 1 continuation line stands above no entry line, so the list leaves it "
        "out: in a file without TOP in its header an entry's continuation lines stand right "
        "above it, with no other line between; move them above their entry line"}},
      {"continuation lines after a comment line in a TOP file, and after the header",
       {{"A.FMS", lines({top, other("  before any entry"), entry("ONE.ZIP", "UTL"),
                         other("* a comment"), other("  about one"), other("  and more")})}},
       {"A.FMS line 2: 3 continuation lines follow no entry line (the first of them here), so "
        "the list leaves them out: in a TOP file an entry's continuation lines stand right below "
        "it, with no other line between; move them below their entry line"}},
      {"lines that are neither entries nor continuation lines",
       {{"A.FMS", lines({top, entry("ONE.ZIP", "UTL"), other("Text typed without a blank"), "",
                         entry("TWO.ZIP", "UTL")})}},
       {"A.FMS line 3: 2 lines are neither entry lines (no directory code in their last 3 "
        "characters) nor continuation lines (no blank first), so the list leaves them out (the "
        "first of them here); begin a continuation line with a blank, or end an entry line with "
        "its code",
        "A.FMS line 4: 0 characters, while the other 4 lines of the chain are 56: pad the line "
        "to 56 characters (--fix repairs this)"}},
      // --fix pads a line of blanks trimmed to nothing into a blank line.
      {"an empty line, neither an entry nor a continuation line",
       {{"A.FMS", lines({top, entry("ONE.ZIP", "UTL"), "", entry("TWO.ZIP", "UTL")})}},
       {"A.FMS line 3: 0 characters, while the other 3 lines of the chain are 56: pad the line to "
        "56 characters (--fix repairs this)",
        "A.FMS line 3: neither an entry line (no directory code in its last 3 characters) nor a "
        "continuation line (no blank first), so the list leaves it out; begin a continuation line "
        "with a blank, or end an entry line with its code (--fix repairs this)"}},
      {"codes of no directory, each counted from its first entry",
       {{"A.FMS", lines({top, entry("ONE.ZIP", "XYZ"), entry("TWO.ZIP", "QQQ"),
                         entry("SIX.ZIP", "XYZ"), entry("TEN.ZIP", "***")})}},
       {"A.FMS line 2: 2 entries with the code XYZ, which no directory has, left out of the list "
        "(the first of them here); add XYZ to a directory or correct the code",
        "A.FMS line 3: 1 entry with the code QQQ, which no directory has, left out of the list "
        "(the first of them here); add QQQ to a directory or correct the code"}},
      {"blank and upload lines out of place show nothing and are no finding",
       {{"A.FMS", lines({top, other(""), other("  Uploaded by Sysop"), entry("ONE.ZIP", "UTL")})}},
       {}},
  };
  // Each case gets a scratch directory and a CatalogueCheck of its own, so names such as A.FMS can
  // recur without entries of one case counting in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(formatted(chain_findings(c.files)), c.found);
  }
}

// The blocks that are parsed apart are numbered on and joined: a run of
// continuation lines across a block's end is one run, and line numbers
// past the first block are the file's own.
TEST(CatalogueCheck, BlocksJoinIntoOnePass) {
  std::vector<std::string> ls = {other("\\FMS TOP")};
  // Whole lines of 58 bytes that fit in one block. The lines are placed by this figure, so the
  // test still straddles the block end if the block size changes.
  const std::int64_t per_block = kScanBlockBytes / 58;
  while (static_cast<std::int64_t>(ls.size()) < per_block - 5) ls.push_back(entry("A.ZIP", "UTL"));
  // Parts the continuation lines from the last A.ZIP entry. Without it they would stand right
  // below an entry in a TOP file, belong to it, and give no finding.
  ls.push_back(other("* comment"));
  // The number of the line pushed next, counted from 1. The filler stopped at per_block - 5 lines
  // and the comment made it per_block - 4, so this is per_block - 3.
  const std::int64_t first_left = static_cast<std::int64_t>(ls.size()) + 1;
  // Ten lines, from per_block - 3 to per_block + 6, lie across the end of the first block. If the
  // parts were not joined, the count of 10 would come out as two smaller ones.
  for (int i = 0; i < 10; ++i) ls.push_back(other("  left out"));
  ls.push_back(entry("B.ZIP", "COM"));
  // Filler that puts the last two lines over a thousand lines past the block's end, where a number
  // counted from the start of a block would be plainly wrong.
  while (static_cast<std::int64_t>(ls.size()) < per_block + 1000)
    ls.push_back(entry("C.ZIP", "UTL"));
  ls.push_back(other("\tone tab"));
  // Taken after the push, so the size is the tab line's own number.
  const auto tab_line = static_cast<std::int64_t>(ls.size());
  ls.push_back(entry("A.ZIP", "COM"));
  const std::vector<std::string> want = {
      "A.FMS line " + std::to_string(first_left) +
          ": 10 continuation lines follow no entry line (the first of them here), so the list "
          "leaves them out: in a TOP file an entry's continuation lines stand right below it, "
          "with no other line between; move them below their entry line",
      "A.FMS line " + std::to_string(tab_line) +
          ": begins with a tab: a continuation line begins with a blank, so the line is left out "
          "of the list; put blanks in place of the tab",
      "A.FMS line " + std::to_string(tab_line + 1) +
          ": A.ZIP is listed in COMMS here and in UTILS by A.FMS line 2; remove one of the two "
          "entries or correct its code"};
  // The many repeats of A.ZIP and C.ZIP within UTILS must add nothing to the three findings.
  EXPECT_EQ(formatted(chain_findings({{"A.FMS", lines(ls)}})), want);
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

// Covers the form with a line number, and that the colon and backslashes of a DOS path and the
// semicolon in the text come through unchanged.
TEST(CheckConfig, FormatNamesFileAndLine) {
  EXPECT_EQ(format_finding({"C:\\BBS\\Q.CFG", 10, "what; do"}), "C:\\BBS\\Q.CFG line 10: what; do");
}

// The report's closing line tells what line 9 runs: the program the shell
// finds on PATH; nothing for an empty line, for settings moved by lines 5
// and 6, or for a program not found (a finding names that).
TEST(CheckPlaces, ArchiverNoteNamesTheProgramLine9Runs) {
  // Answers for PATH alone and gives null for other names, so settings of the machine running the
  // test do not leak in. The first directory does not exist, so the search has to go on to /bin.
  const EnvLookup env = [](const std::string& name) -> const char* {
    return name == "PATH" ? "/nonexistent:/bin" : nullptr;
  };
  Config config;
  // The first word names the program; the arguments must not appear in the note.
  config.archiver = "sh -c true";
  EXPECT_EQ(check_places("Q.CFG", config, env).archiver_note, "line 9 of Q.CFG runs /bin/sh");
  EXPECT_EQ(check_places("Q.CFG", config, env, /*settings_moved=*/true).archiver_note, "");
  config.archiver = "no-such-archiver-anywhere a";
  EXPECT_EQ(check_places("Q.CFG", config, env).archiver_note, "");
  EXPECT_FALSE(check_places("Q.CFG", config, env).findings.empty());
  config.archiver = "";
  EXPECT_EQ(check_places("Q.CFG", config, env).archiver_note, "");
}

}  // namespace
}  // namespace qx
