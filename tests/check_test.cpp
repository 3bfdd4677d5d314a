// quilldex --check on the example board and on copies of it with one
// everyday mistake each: the exact findings, the exit status, and nothing
// written. And the byte-order marks that an editor puts in front of each of
// the board's files: the run skips them and lists what the board without
// them lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

// Starts the quilldex program in scratch directories and compares its output, error text and exit
// status, and the files it leaves, with exact expectations. A test fills a ScratchDir, damages it
// with the editing helpers and then runs the program through quilldex(), which pins the
// environment; the pipe test goes through bash instead. The helpers rewrite a file in place, so
// edits to one file add up. With --check the expected status is 0 for no findings, 1 for findings
// and 2 when a needed file cannot be read. This constant holds the three bytes of the UTF-8
// byte-order mark.
const std::string kMark = "\xEF\xBB\xBF";

// Runs the program with the scratch directory as its working directory, so bare names such as
// FILES1.FMS in arguments and messages refer to the copy there.
RunResult quilldex(const ScratchDir& dir, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env = {}) {
  test::RunOptions opts;
  opts.cwd = dir.path();
  opts.env = env;
  // This and the next assignment come after the copy of env, so they win over values a caller
  // gives for the same names.
  opts.env["TERM"] = "dumb";
  // A fixed clock in Unix seconds, 18 February 1993 UTC, so that output depending on the current
  // date is the same on every day the tests run.
  opts.env["SOURCE_DATE_EPOCH"] = "730000000";
  // Drive mappings of the developer's own shell would change the findings about C: paths. The case
  // "an archiver path not found" sets QUILLDEX_DRIVE_C in env although it is also listed here, so
  // it counts on env winning over unset_env.
  opts.unset_env = {"QUILLDEX_DRIVE_C", "QUILLDEX_DRIVE_c"};
  return test::run_program("quilldex", args, opts);
}

// The file's CR LF lines, line n (1-based) changed by edit.
void edit_line(const std::string& path, int n, const std::function<void(std::string&)>& edit) {
  // The whole file is read before anything is written, because the same path is written at the
  // end.
  std::string bytes = read_file(path), out;
  int line = 0;
  // Steps from line to line; at is the start of the current one. A file that ends in CR LF stops
  // the loop there, so no empty line is added, and an empty file stays empty.
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    // Without a further CR LF, end is npos and the count is still large enough to take the rest of
    // the file.
    std::string text = bytes.substr(at, end - at);
    // The edit sees the text without its CR LF. If the file has fewer than n lines, edit is not
    // called and nothing reports it, so a wrong n shows up only as a failed expectation later.
    if (++line == n) edit(text);
    // A last line that had no CR LF gets one here.
    out += text + "\r\n";
    at = end == std::string::npos ? bytes.size() : end + 2;
  }
  write_file(path, out);
}

// Replaces the whole text of line n. The new text is not padded, so a line of an FMS file has to
// be given at its full record length unless the length is the mistake under test.
void set_line(const std::string& path, int n, const std::string& text) {
  edit_line(path, n, [&](std::string& t) { t = text; });
}

// The FMS line's text with the directory code field (its last 3) replaced.
void set_code(const std::string& path, int n, const std::string& code) {
  // The code must be the very end of the line: trailing blanks would be counted as part of it, and
  // a line under 3 characters makes replace throw std::out_of_range. A code of 3 characters keeps
  // the line length.
  edit_line(path, n, [&](std::string& t) { t.replace(t.size() - 3, 3, code); });
}

// Each call adds one more mark, so a file is to be marked once only.
void prepend_mark(const std::string& path) {
  write_file(path, kMark + read_file(path));
}

TEST(Check, CleanExampleBoardHasNoFindingsAndNothingIsWritten) {
  ScratchDir dir;
  test::copy_example_board(dir);
  // Taken after the board is copied, so that the comparison at the end sees only what the program
  // changed.
  const auto before = test::list_dir(dir.path());
  RunResult r = quilldex(dir, {"--check"});
  EXPECT_EQ(r.out, "no findings\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::list_dir(dir.path()), before);
}

// One row of the table below: make damages a fresh copy of the board, then the program runs with
// options, --check and env, and out is the complete standard output expected. The defaults let a
// row leave out env and options.
struct FaultCase {
  const char* name;
  std::function<void(const ScratchDir&)> make;
  std::string out;
  std::map<std::string, std::string> env = {};
  std::vector<std::string> options = {};  // before --check's configuration
};

// Blanks at the end of the line removed, as an editor does.
void trim(std::string& t) {
  // For a line that is empty or all blanks find_last_not_of gives npos, and npos + 1 wraps to 0,
  // so everything is erased. Tabs are kept.
  t.erase(t.find_last_not_of(' ') + 1);
}

TEST(Check, EachMistakeIsOneFindingThatNamesItsFileAndLine) {
  // Starts with a blank because the file's name is put directly in front of it.
  const std::string mark_text =
      " line 1: begins with a byte-order mark (EF BB BF), which DOS programs take for text; save "
      "the file without it (as \"UTF-8 without BOM\" or ANSI)\n";
  // Drops the final newline, adds the hint and ends the line again, so the two texts cannot drift
  // apart.
  const std::string fms_mark_text =
      mark_text.substr(0, mark_text.size() - 1) + " (--fix repairs this)\n";
  const std::vector<FaultCase> cases = {
      {"a word on line 5",
       [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 5, "Alpha"); },
       "QUILLDEX.CFG line 5: sort type \"Alpha\" is not one character, so the header file is then "
       "read from the rest of line 5, the footer file from line 6, the archiver from line 7 and "
       "the number range from line 8; write A (by name) or D (by date) alone on the line\n"
       // Line 8 names the footer file: the range it gives is 0 to 0.
       "FILES1.FMS line 27: 3 numbered entries outside the range 0 to 0 of QUILLDEX.CFG line 10, "
       "left out of the list (the first of them here); correct the range\n"},
      {"line 6 empty", [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 6, ""); },
       "QUILLDEX.CFG line 6: reverse sort line is empty, so the header file is then read from the "
       "rest of line 7, the footer file from line 8, the archiver from line 9 and the number range "
       "from line 10; write N (normal order) or Y (reversed) alone on the line\n"},
      {"a dash for the comma on line 10",
       [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 10, "0-32767"); },
       "QUILLDEX.CFG line 10: number range \"0-32767\" is not low,high (two numbers from -32768 to "
       "32767, low first): it is read as 0 to 0, and numbered entries outside it are left out; "
       "write e.g. 0,32767 (0 as low also lists the entries without a number)\n"
       "FILES1.FMS line 27: 3 numbered entries outside the range 0 to 0 of QUILLDEX.CFG line 10, "
       "left out of the list (the first of them here); correct the range\n"},
      {"a missing quote",
       [](const ScratchDir& d) {
         // The closing quote after GAM is missing: 2 quotes around GAMES, 1 before GAM and 2
         // around the description make the 5 in the finding.
         set_line(d.file("QUILLDEX.DIR"), 3, "\"GAMES\" \"GAM \"Games and puzzles\"");
       },
       "QUILLDEX.DIR line 3: 5 double quotes, an odd number: a field is not closed, so the "
       "directory's fields are read wrongly; put each of name, codes and description between two "
       "quotes\n"},
      {"twelve codes",
       [](const ScratchDir& d) {
         // UPL and A01 to A09 fill the ten places, so A10 and A11 are the ones named as not used.
         set_line(d.file("QUILLDEX.DIR"), 6,
                  "\"UPLOADS\" \"UPL,A01,A02,A03,A04,A05,A06,A07,A08,A09,A10,A11\" \"New\"");
       },
       "QUILLDEX.DIR line 6: 12 codes, more than ten: A10, A11 are not used; give the directory at "
       "most ten codes\n"},
      {"a name of 10 and a code of 4",
       [](const ScratchDir& d) {
         // Replacing the code GAM by GAMZ also takes GAM away from the directories, which is why
         // entries in FILES1.FMS turn up in a third finding.
         set_line(d.file("QUILLDEX.DIR"), 3, "\"GAMESROOM1\" \"GAMZ\" \"Games and puzzles\"");
       },
       "QUILLDEX.DIR line 3: directory name \"GAMESROOM1\" has 10 characters, more than 8; shorten "
       "it to 8\n"
       "QUILLDEX.DIR line 3: code \"GAMZ\" has 4 characters: an entry's code field has 3, so no "
       "entry can match it; use a code of exactly 3 characters\n"
       "FILES1.FMS line 20: 4 entries with the code GAM, which no directory has, left out of the "
       "list (the first of them here); add GAM to a directory or correct the code\n"},
      {"trailing blanks trimmed",
       [](const ScratchDir& d) {
         for (int n : {2, 3, 8, 12}) edit_line(d.file("FILES2.FMS"), n, trim);
       },
       "FILES2.FMS line 2: 4 lines are not 78 characters like the other 64 lines of the chain "
       "(the first of them, this one, is 51): pad each to 78 characters (--fix repairs this)\n"},
      {"the header of the chain's first file trimmed",
       [](const ScratchDir& d) { edit_line(d.file("FILES1.FMS"), 1, trim); },
       "FILES1.FMS line 1: 23 characters, while the other 67 lines of the chain are 78, and the "
       "run takes the record length of the whole chain from this line: pad the line to 78 "
       "characters (--fix repairs this)\n"},
      // Its tab turned into blanks makes the line longer than 78: no repair of --fix's.
      {"a continuation line begun with a tab",
       [](const ScratchDir& d) {
         edit_line(d.file("FILES1.FMS"), 9, [](std::string& t) { t.replace(0, 2, "\t"); });
       },
       "FILES1.FMS line 9: 77 characters, while the other 67 lines of the chain are 78: pad the "
       "line to 78 characters\n"
       "FILES1.FMS line 9: begins with a tab: a continuation line begins with a blank, so the "
       "line is left out of the list; put blanks in place of the tab\n"},
      {"Caf\u00e9 saved as UTF-8",
       [](const ScratchDir& d) {
         // Five bytes replace four, so the line grows from 78 to 79 bytes. The expected output has
         // only the UTF-8 finding and none about the length.
         edit_line(d.file("FILES1.FMS"), 8, [](std::string& t) { t.replace(2, 4, "Caf\xC3\xA9"); });
       },
       "FILES1.FMS line 8: UTF-8 text (\xC3\xA9 as 2 bytes), which the list shows as other "
       "characters: save the file in code page 437 (--fix repairs this)\n"},
      {"a continuation line at the end of a file without TOP",
       [](const ScratchDir& d) {
         // 20 characters of text and 58 blanks make 78, the chain's record length, so no length
         // finding joins the expected one.
         set_line(d.file("FILES3.FMS"), 18, "  Packed every night" + std::string(58, ' '));
       },
       "FILES3.FMS line 18: 1 continuation line stands at the end of the file below the last "
       "entry line, so the list leaves it out: in a file without TOP in its header an entry's "
       "continuation lines stand above it; if this file's stand below their entries, add the word "
       "TOP to its header line\n"},
      {"an output that names an input, one a temporary file, one the list",
       [](const ScratchDir&) {},
       "--html FILES2.FMS: the output is also the FMS file, so the run stops (\"Output file is "
       "also the FMS file\") before writing anything; give the output a path of its own\n"
       "--json $qxtemp.gen: the output is also the temporary file, so the run stops (\"Output "
       "file is also the temporary file\") before writing anything; give the output a path of "
       "its own\n"
       "--new-files 7 MASTER.TXT: the output is also the master list file, so the run stops "
       "(\"Output file is also the master list file\") before writing anything; give the output "
       "a path of its own\n",
       {},
       {"--html", "FILES2.FMS", "--json", "$qxtemp.gen", "--new-files", "7", "MASTER.TXT"}},
      {"a site's directory that holds another output",
       [](const ScratchDir& d) { std::filesystem::create_directory(d.file("www")); },
       "--site www: the output is a directory that holds the JSON file www/c.json, so the run "
       "stops (\"Site directory holds the JSON file\") before writing anything; give the output "
       "a path of its own\n",
       {},
       {"--json", "www/c.json", "--site", "www"}},
      {"a list that names an input",
       [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 3, "HEADER.TXT"); },
       "QUILLDEX.CFG line 3: the list file HEADER.TXT is also the header file, so the run stops "
       "(\"Output file is also the header file\") before writing anything; give the list a path "
       "of its own\n"},
      {"an entry's code of no directory",
       [](const ScratchDir& d) {
         set_code(d.file("FILES1.FMS"), 7, "XYZ");
         set_code(d.file("FILES1.FMS"), 10, "XYZ");
       },
       "FILES1.FMS line 7: 2 entries with the code XYZ, which no directory has, left out of the "
       "list (the first of them here); add XYZ to a directory or correct the code\n"},
      {"one name in two directories",
       [](const ScratchDir& d) {
         // The new name has exactly the 11 characters it overwrites, so the columns after it, the
         // code among them, stay in place.
         edit_line(d.file("FILES2.FMS"), 11,
                   [](std::string& t) { t.replace(0, 11, "MINEFLD.ZIP"); });
       },
       "FILES2.FMS line 11: MINEFLD.ZIP is listed in UTILS here and in GAMES by FILES1.FMS line "
       "23; "
       "remove one of the two entries or correct its code\n"},
      {"a drive that is not mapped",
       [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 7, "C:\\BBS\\HEADER.TXT"); },
       "QUILLDEX.CFG line 7: C:\\BBS\\HEADER.TXT: drive C: is not mapped (set QUILLDEX_DRIVE_C); "
       "set it to the directory that stands for the drive\n"},
      {"an archiver not found",
       [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 9, "pkzp -ex"); },
       "QUILLDEX.CFG line 9: archiver pkzp is not found in PATH; correct the name on the line or "
       "install the archiver\n"},
      {"an archiver path not found",
       [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 9, "C:\\UTIL\\PKZIP.EXE"); },
       "QUILLDEX.CFG line 9: archiver C:\\UTIL\\PKZIP.EXE is not found (tried "
       "/nowhere/UTIL/PKZIP.EXE); "
       "correct the name on the line or install the archiver\n",
       {{"QUILLDEX_DRIVE_C", "/nowhere"}}},
      {"a list directory that is a file",
       [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 3, "HEADER.TXT\\MASTER.TXT"); },
       "QUILLDEX.CFG line 3: the list file's directory HEADER.TXT is not writable (not a "
       "directory); correct the path or make the directory writable\n"},
      {"a header that is not there",
       [](const ScratchDir& d) { set_line(d.file("QUILLDEX.CFG"), 7, "HEADERS.TXT"); },
       "QUILLDEX.CFG line 7: header file HEADERS.TXT cannot be opened (No such file or directory); "
       "correct the path, or leave the line empty for none\n"},
      {"a chain that leads back",
       [](const ScratchDir& d) {
         // The replacement is 20 characters long, like the part it overwrites, so the header keeps
         // its length and only the loop in the chain is reported.
         edit_line(d.file("FILES3.FMS"), 1,
                   [](std::string& t) { t.replace(0, 20, "\\FMS CH(FILES1.FMS) "); });
       },
       "FILES3.FMS line 1: the header's CH( word leads back to FILES1.FMS, a file earlier in the "
       "chain, so the run reads the chain again and again up to 50 files; leave the CH( word out "
       "of "
       "the last file's header\n"},
      {"marks in front of every file",
       [](const ScratchDir& d) {
         // The findings are expected in this order: configuration, directories, the FMS files,
         // header, footer. FILES2.FMS gets no mark and has no line in the expected text.
         for (const char* f : {"QUILLDEX.CFG", "QUILLDEX.DIR", "FILES1.FMS", "FILES3.FMS",
                               "HEADER.TXT", "FOOTER.TXT"})
           prepend_mark(d.file(f));
       },
       // --fix repairs the FMS files only.
       "QUILLDEX.CFG" + mark_text + "QUILLDEX.DIR" + mark_text + "FILES1.FMS" + fms_mark_text +
           "FILES3.FMS" + fms_mark_text + "HEADER.TXT" + mark_text + "FOOTER.TXT" + mark_text},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, so that no mistake carries over into the next one.
    ScratchDir dir;
    test::copy_example_board(dir);
    c.make(dir);
    // Has to follow make, which may itself create something, as the row with the www directory
    // does.
    const auto before = test::list_dir(dir.path());
    std::vector<std::string> args = c.options;
    // The row's own options come first and --check last, with no configuration named after it.
    args.push_back("--check");
    RunResult r = quilldex(dir, args, c.env);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::list_dir(dir.path()), before);
  }
}

// The outputs the check finds are those the run refuses, a temporary
// file's name in other letter case among them: the run stops with the
// message before it writes anything.
TEST(Check, TheRunRefusesTheOutputsTheCheckFinds) {
  // The output path stands last in each row, since options.back() is used as the name in the
  // expected error text.
  const std::vector<std::vector<std::string>> cases = {
      {"--html", "FILES2.FMS"},
      {"--json", "$qxtemp.gen"},
      {"--new-files", "7", "MASTER.TXT"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(options[1]);
    ScratchDir dir;
    test::copy_example_board(dir);
    // One listing serves both runs: neither the check nor the refused run may change it.
    const auto before = test::list_dir(dir.path());
    std::vector<std::string> check = options;
    check.push_back("--check");
    RunResult found = quilldex(dir, check);
    EXPECT_EQ(found.status, 1);
    RunResult r = quilldex(dir, options);
    EXPECT_EQ(r.status, 1);
    // Cuts the quoted message out of the finding, so the check's wording is held to the run's own.
    // From ("Output file is also the FMS file") the text between the quotes is taken, and the run
    // must print it followed by " FILES2.FMS" and a newline.
    const std::string message = found.out.substr(found.out.find("(\"") + 2);
    EXPECT_EQ(r.err, message.substr(0, message.find('"')) + " " + options.back() + "\n");
    EXPECT_EQ(test::list_dir(dir.path()), before);
  }
}

TEST(Check, WhatCannotBeReadIsExitTwoWithTheCauseOnStandardError) {
  ScratchDir dir;
  test::copy_example_board(dir);
  RunResult r = quilldex(dir, {"--check", "NONE.CFG"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "quilldex --check: Error opening config file NONE.CFG : No such file or directory\n");
  EXPECT_EQ(r.status, 2);

  // The findings met before the file that cannot be read are printed.
  set_line(dir.file("QUILLDEX.CFG"), 6, "No");
  ASSERT_EQ(std::remove(dir.file("FILES2.FMS").c_str()), 0);
  r = quilldex(dir, {"--check"});
  EXPECT_EQ(
      r.out,
      "QUILLDEX.CFG line 6: reverse sort \"No\" is not one character, so the header file is "
      "then read from the rest of line 6, the footer file from line 7, the archiver from line "
      "8 and the number range from line 9; write N (normal order) or Y (reversed) alone on "
      "the line\n");
  EXPECT_EQ(r.err,
            "quilldex --check: Unable to open FMS file FILES2.FMS : No such file or directory "
            "(named by CH( in FILES1.FMS)\n");
  EXPECT_EQ(r.status, 2);

  // Now the first file of the chain is out of reach. quilldex() leaves drive C: unmapped, so the
  // cause given is the missing mapping and not a system error.
  set_line(dir.file("QUILLDEX.CFG"), 1, "C:\\BBS\\FILES1.FMS");
  r = quilldex(dir, {"--check"});
  EXPECT_EQ(
      r.err,
      "quilldex --check: Unable to open FMS file C:\\BBS\\FILES1.FMS : drive C: is not mapped "
      "(set QUILLDEX_DRIVE_C)\n");
  EXPECT_EQ(r.status, 2);
}

// A configuration that comes through a pipe is read once: its lines are
// checked from what the reader still holds.
TEST(Check, ConfigurationThroughAPipe) {
  ScratchDir dir;
  test::copy_example_board(dir);
  prepend_mark(dir.file("QUILLDEX.CFG"));
  test::RunOptions opts;
  opts.cwd = dir.path();
  const std::string program =
      test::shell_command(test::through_emulator({test::program("quilldex")}));
  // The <( ) form is bash's process substitution, which a plain sh need not have. exec puts the
  // program in the shell's place, so the status that comes back is the program's own.
  RunResult r =
      test::run({"/bin/bash", "-c", "exec " + program + " --check <(cat QUILLDEX.CFG)"}, opts);
  EXPECT_EQ(r.status, 1) << r.err;
  // rfind with position 0 tests for a prefix: the finding names the configuration by the path bash
  // passed, such as /dev/fd/63.
  EXPECT_EQ(r.out.rfind("/dev/fd/", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" line 1: begins with a byte-order mark"), std::string::npos) << r.out;
  // One newline means one finding: the rest of the configuration and the board must come through
  // without any.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

// Saved by an editor that puts a byte-order mark in front: each file of the
// board in turn, and the list is the one of the board without marks.
TEST(ByteOrderMark, EachFileWithAMarkGivesTheListOfTheBoardWithout) {
  ScratchDir plain;
  test::copy_example_board(plain);
  // The list of the unmarked board is the reference, so this run has to succeed before its file is
  // read.
  RunResult p = quilldex(plain, {});
  ASSERT_EQ(p.status, 0) << p.err;
  const std::string want = read_file(plain.file("MASTER.TXT"));
  // The header and footer are copied as they are, less the mark.
  ASSERT_NE(want.find(read_file(plain.file("HEADER.TXT")).substr(0, 20)), std::string::npos);
  for (const char* f : {"QUILLDEX.CFG", "QUILLDEX.DIR", "FILES1.FMS", "FILES2.FMS", "FILES3.FMS",
                        "HEADER.TXT", "FOOTER.TXT"}) {
    SCOPED_TRACE(f);
    ScratchDir dir;
    test::copy_example_board(dir);
    // Only one file is marked per pass, so a failure points to the file named in the trace.
    prepend_mark(dir.file(f));
    RunResult r = quilldex(dir, {});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared byte for byte, so a mark copied into the list along with the header or footer would
    // fail here.
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), want);
  }
}

// A file of the chain without a header, whose continuation lines stand
// above the entries: with a mark in front, its first line is still a
// continuation line and the entry keeps it, however the walk up the file
// finds where that line starts (at the file's start, before the mark).
TEST(ByteOrderMark, FirstLineOfAFileWithoutHeaderKeepsItsKind) {
  const std::string cont = "  the first line, a continuation of the entry below      ";
  const std::string entry = "GAMES12.ZIP       345  01-15-93 Assorted card games  GAM";
  std::string lists[2];
  // with_mark is both the switch for the mark and the index of the result: lists[0] without it,
  // lists[1] with it.
  for (int with_mark = 0; with_mark < 2; ++with_mark) {
    ScratchDir dir;
    write_file(dir.file("QUILLDEX.CFG"), "ONE.FMS\r\nDIRS\r\nLIST.TXT\r\nT\r\nA\r\nN\r\n");
    write_file(dir.file("DIRS"), "\"GAMES\" \"GAM\" \"Games\"\r\n");
    // The mark stands directly before the two blanks that begin the continuation line, so unless
    // it is skipped the line no longer starts with a blank.
    write_file(dir.file("ONE.FMS"), (with_mark ? kMark : "") + cont + "\r\n" + entry + "\r\n");
    RunResult r = quilldex(dir, {});
    ASSERT_EQ(r.status, 0) << r.err;
    lists[with_mark] = read_file(dir.file("LIST.TXT"));
  }
  // Without this, the comparison below would also hold if both lists had lost the line. The first
  // 40 characters end before the blanks that pad the text, so the test does not depend on how the
  // list treats them.
  EXPECT_NE(lists[0].find(cont.substr(0, 40)), std::string::npos);
  EXPECT_EQ(lists[1], lists[0]);
}

}  // namespace
}  // namespace qx
