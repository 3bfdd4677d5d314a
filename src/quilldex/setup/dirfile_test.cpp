// The directory file: line parsing, the code list and the code lookup.
#include "quilldex/setup/dirfile.h"

#include <gtest/gtest.h>

#include "quilldex/fatal_error.h"
#include "support/workdir.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

using Codes = std::vector<std::string>;

struct LineCase {
  const char* line;
  bool taken;
  const char* name;
  Codes codes;
  const char* desc;
};

TEST(ParseDirline, Table) {
  const LineCase cases[] = {
      {"\"GAMES\" \"G, GA,GB  GC\" \"Games and puzzles\"\n", true, "GAMES",
       Codes{"G", "GA", "GB", "GC"}, "Games and puzzles"},
      // Twelve codes: the first ten are kept.
      {"\"MANY\" \"A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 A11 A12\" \"d\"\n", true, "MANY",
       Codes{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"}, "d"},
      {"\"TEN\" \"B0,B1,B2,B3,B4,B5,B6,B7,B8,B9\" \"d\"\n", true, "TEN",
       Codes{"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"}, "d"},
      // "###" ends the codes where it stands.
      {"\"CUT\" \"X ### Y\" \"d\"\n", true, "CUT", Codes{"X"}, "d"},
      // Blanks inside a field belong to it; the gap may be anything.
      {"\"MY DIR\"--\"GAM\"  \"  two  blanks \"\n", true, "MY DIR", Codes{"GAM"}, "  two  blanks "},
      // No closing quote: the description runs to the line end, which is dropped.
      {"\"OPEN\" \"OPN\" \"Runs on\n", true, "OPEN", Codes{"OPN"}, "Runs on"},
      // No description at all.
      {"\"NODESC\" \"ND1\"\n", true, "NODESC", Codes{"ND1"}, ""},
      {"\"NODESC\" \"ND1\"", true, "NODESC", Codes{"ND1"}, ""},
      // A codes field without any code.
      {"\"EMPTY\" \" , \" \"none\"\n", true, "EMPTY", Codes{}, "none"},
      // Not a directory line.
      {"\n", false, "", Codes{}, ""},
      {"", false, "", Codes{}, ""},
      {"\"ONLYNAME\"\n", false, "", Codes{}, ""},
      {"\"\"\"\"\n", false, "", Codes{}, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    Directory d;
    ASSERT_EQ(parse_dirline(c.line, d), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.codes, c.codes);
    EXPECT_EQ(d.desc, c.desc);
  }
}

TEST(ParseDirfile, OneNodePerDirectoryLine) {
  TextReader in;
  std::string text =
      "\"ONE\" \"A\" \"first\"\r\n"
      "\r\n"
      "\"TWO\" \"B\" \"second\"\r\n"
      "\"THREE\" \"C\" \"third\"";
  in.open_memory(text);
  DirectoryList dirs = parse_dirfile(in);
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0].name, "ONE");
  EXPECT_EQ(dirs[1].desc, "second");
  EXPECT_EQ(dirs[2].name, "THREE");
  EXPECT_EQ(dirs[2].desc, "third");

  in.open_memory("");
  EXPECT_TRUE(parse_dirfile(in).empty());
}

TEST(ParseDirfile, LongLineArrivesInPieces) {
  // The description's closing quote stands after character 160, so the
  // first piece ends inside it and the rest is a piece of its own.
  std::string line = "\"LONG\" \"L1\" \"" + std::string(160, 'x') + "\"\n";
  TextReader in;
  in.open_memory(line);
  DirectoryList dirs = parse_dirfile(in);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs[0].desc, std::string(160 - 13, 'x'));
}

// A code's bucket number: its position in the list; -1 for "***" and for a
// code that is not listed.
int find_code(std::string_view code, const CodeList& codes) {
  if (code == kNoCode) return -1;
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i].code == code) return static_cast<int>(i);
  return -1;
}

Directory dir(std::string name, Codes codes) {
  return Directory{std::move(name), std::move(codes), ""};
}

TEST(BuildCodes, DistinctCodesInOrderOfFirstAppearance) {
  DirectoryList dirs = {dir("A", {"X", "Y"}), dir("B", {"Y", "Z", "Z"}), dir("C", {"ab", "AB"})};
  CodeList codes = build_codes(dirs);
  ASSERT_EQ(codes.size(), 5u);
  std::vector<std::string> got;
  for (const Code& c : codes) got.push_back(c.code);
  EXPECT_EQ(got, (Codes{"X", "Y", "Z", "ab", "AB"}));
  EXPECT_EQ(find_code("X", codes), 0);
  EXPECT_EQ(find_code("Y", codes), 1);
  EXPECT_EQ(find_code("Z", codes), 2);
  EXPECT_EQ(find_code("ab", codes), 3);
  EXPECT_EQ(find_code("AB", codes), 4);
  EXPECT_EQ(find_code("Ab", codes), -1);
  EXPECT_EQ(find_code("W", codes), -1);
}

TEST(BuildCodes, AllTenSlotsAndTheEndMarker) {
  Directory d;
  ASSERT_TRUE(parse_dirline("\"T\" \"C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 C10 C11\" \"d\"\n", d));
  DirectoryList dirs = {d, dir("M", {"Q", "###", "R"})};
  CodeList codes = build_codes(dirs);
  EXPECT_EQ(codes.size(), 11u);
  EXPECT_EQ(find_code("C9", codes), 9);
  EXPECT_EQ(find_code("C10", codes), -1);
  EXPECT_EQ(find_code("Q", codes), 10);
  EXPECT_EQ(find_code("R", codes), -1);
}

TEST(FindCode, StarsAreNeverFound) {
  DirectoryList dirs = {dir("S", {"***", "GAM"})};
  CodeList codes = build_codes(dirs);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].code, "***");
  EXPECT_EQ(find_code("***", codes), -1);
  EXPECT_EQ(find_code("GAM", codes), 1);
}

TEST(ReadDirfile, ReadsTheFileAndShowsThePath) {
  test::InScratchDir wd;
  test::write_file(wd.file("DIRS.TXT"),
                   "\"GAMES\" \"GAM\" \"Games\"\r\n\"UTIL\" \"UTL\" \"Tools\"\r\n");
  test::StatusWindow w;
  const Panel& p = w.panel();
  DirectoryList dirs = read_dirfile("dirs.txt", w.status);
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(dirs[1].codes, Codes{"UTL"});
  EXPECT_EQ(w.text(16, 3, 32), "Reading directory file: dirs.txt");
  EXPECT_EQ(w.attr(16, 3), normal_attr(p));
  EXPECT_EQ(w.attr(40, 3), highlight_attr(p));
  EXPECT_EQ(w.attr(48, 3), normal_attr(p));
}

TEST(ReadDirfile, MissingFileIsFatal) {
  test::InScratchDir wd;
  test::StatusWindow w;
  try {
    read_dirfile("NONE.TXT", w.status);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Error opening category file");
    EXPECT_EQ(e.argument, "NONE.TXT");
  }
}

}  // namespace
}  // namespace qx
