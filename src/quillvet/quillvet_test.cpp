#include "quillvet/quillvet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::vet {
namespace {

// Runs the check over bytes in memory; returns the report text.
std::string check_bytes(const std::string& bytes, bool* bad = nullptr,
                        std::size_t buffer = TextReader::kDefaultBuffer) {
  TextReader reader(buffer);
  reader.open_memory(bytes);
  Output out;
  CheckResult r = check_pieces(reader, "t.fms", out);
  EXPECT_EQ(r.error, 0);
  if (bad) *bad = r.bad;
  return out.text();
}

const std::string kGood = "GAMES12.ZIP       345  01-15-93 Assorted card games  GAM";  // 56
const std::string kBadSize = "GAMES12.ZIP       3 5  01-15-93 Assorted card games  GAM";

std::string length(int found, int expected) {
  return "    error in line length: found " + std::to_string(found) + " characters, expected " +
         std::to_string(expected) + "\n";
}

TEST(Report, FlagsInFixedOrderThenThePiece) {
  Output out;
  write_report(out, 40000, "c:\\bbs\\Files.fms", "A.B.C x\n",
               kMarkFlag | fms::kLengthFlag | fms::kNameFlag | fms::kSizeFlag | fms::kDateFlag |
                   fms::kExtraneousFlag,
               57);
  EXPECT_EQ(out.text(),
            "ERROR in line #40000 of c:\\bbs\\Files.fms:\n"
            "    byte-order mark at start of file\n"
            "    error in line length: found 7 characters, expected 56\n"
            "    error in filename format\n"
            "    error in filesize format\n"
            "    error in date format\n"
            "    extraneous characters in line\n"
            "A.B.C x\n\n");
}

TEST(Report, OnlyTheRaisedFlagsAndAPieceWithoutLf) {
  Output out;
  write_report(out, 3, "x", "LAST", fms::kSizeFlag | fms::kExtraneousFlag, 57);
  EXPECT_EQ(out.text(),
            "ERROR in line #3 of x:\n"
            "    error in filesize format\n"
            "    extraneous characters in line\n"
            "LAST\n");
}

// The lengths in characters, the line end not counted: a last line without
// one says so, and so does a first line that had none.
TEST(Report, LineLengthFoundAndExpected) {
  struct Case {
    std::string piece;
    std::size_t reference;
    bool reference_has_lf;
    std::string want;
  };
  const Case cases[] = {
      {"ABC\n", 57, true, "found 3 characters, expected 56"},
      {"ABC", 4, true, "found 3 characters and no line end, expected 3"},
      {"ABC\n", 160, false, "found 3 characters, expected 160"},
      // UTF-8 text is named with its first character; code page 437 text
      // is not, though a frame's corner (─┐) is well-formed UTF-8.
      {"Caf\xC3\xA9 \xE2\x82\xAC"
       "5\n",
       7, true,
       "found 10 characters, expected 6 (UTF-8 text, \xC3\xA9 as 2 bytes: save the file in code "
       "page 437)"},
      {"\xDA\xC4\xBF \x82t\xE9\n", 7, true, "found 7 characters, expected 6"},
      {"\xCD\xBB \xDB\xB1\n", 7, true, "found 5 characters, expected 6"},
  };
  for (const Case& c : cases) {
    Output out;
    write_report(out, 2, "x", c.piece, fms::kLengthFlag, c.reference, c.reference_has_lf);
    EXPECT_EQ(out.text(), "ERROR in line #2 of x:\n    error in line length: " + c.want + "\n" +
                              c.piece + "\n");
  }
}

TEST(Report, OkayUpperCasesOnlyAToZ) {
  Output out;
  write_okay(out, "c:\\bbs\\files\xe4-1.fms");
  EXPECT_EQ(out.text(), "file C:\\BBS\\FILES\xe4-1.FMS checks okay.\n");
}

TEST(CheckPieces, CleanFilesAndTheEmptyFileReportNothing) {
  bool bad = true;
  EXPECT_EQ(check_bytes("", &bad), "");
  EXPECT_FALSE(bad);
  EXPECT_EQ(check_bytes(kGood + "\r\n" + kGood + "\r\n", &bad), "");
  EXPECT_FALSE(bad);
}

TEST(CheckPieces, NumbersEveryPieceAndTheFirstIsTheReference) {
  std::string head = "\\FMS TOP\r\n";  // shorter than the entries
  std::string long_line(200, 'x');     // a comment: pieces of 160 and 41
  long_line[0] = '*';
  std::string bytes = head + kGood + "\r\n" + long_line + "\r\n" + kBadSize + "\r\n";
  // Small buffers: pieces straddle refills, and the seek back to the start
  // must leave the buffer's first bytes readable again.
  for (std::size_t buffer : {7u, 4096u}) {
    SCOPED_TRACE(buffer);
    bool bad = false;
    EXPECT_EQ(check_bytes(bytes, &bad, buffer),
              "ERROR in line #2 of t.fms:\n" + length(56, 8) + kGood + "\n\n" +
                  "ERROR in line #3 of t.fms:\n" +
                  "    error in line length: found 160 characters and no line end, expected 8\n" +
                  long_line.substr(0, 160) + "\n" +
                  // The tail is a piece of its own, judged by its own first byte.
                  "ERROR in line #4 of t.fms:\n" + length(40, 8) +
                  "    error in filename format\n    error in filesize format\n"
                  "    error in date format\n    extraneous characters in line\n" +
                  long_line.substr(160) + "\n\n" + "ERROR in line #5 of t.fms:\n" + length(56, 8) +
                  "    error in filesize format\n" + kBadSize + "\n\n");
    EXPECT_TRUE(bad);
  }
}

// The mark is its own finding on line 1, and the line, the reference
// length among its bytes, is judged without it: a file that is otherwise
// clean gets that one report, a first line also wrong gets both.
TEST(CheckPieces, ByteOrderMarkIsReportedOnLineOneAndJudgedWithout) {
  const std::string mark = "\xEF\xBB\xBF";
  for (std::size_t buffer : {7u, 4096u}) {
    SCOPED_TRACE(buffer);
    bool bad = false;
    EXPECT_EQ(
        check_bytes(mark + kGood + "\r\n" + kGood + "\r\n", &bad, buffer),
        "ERROR in line #1 of t.fms:\n    byte-order mark at start of file\n" + kGood + "\n\n");
    EXPECT_TRUE(bad);
    EXPECT_EQ(check_bytes(mark + kBadSize + "\r\n" + kGood + "\r\n", &bad, buffer),
              "ERROR in line #1 of t.fms:\n    byte-order mark at start of file\n"
              "    error in filesize format\n" +
                  kBadSize + "\n\n");
  }
  // Anywhere else the three bytes are the line's own: three characters of
  // the name field, which the line needs for its length.
  EXPECT_EQ(check_bytes(kGood + "\r\n" + mark + kGood.substr(3) + "\r\n"), "");
}

TEST(CheckPieces, StrayCrShortensALine) {
  std::string stray = kGood;
  stray[40] = '\r';  // same bytes on disk, one character fewer as read
  EXPECT_EQ(check_bytes(kGood + "\r\n" + stray + "\r\n"), "ERROR in line #2 of t.fms:\n" +
                                                              length(55, 56) + kGood.substr(0, 40) +
                                                              kGood.substr(41) + "\n\n");
}

TEST(Run, UsageUnlessExactlyOneArgument) {
  const char* two[] = {"a.fms", "b.fms"};
  for (int argc : {0, 2}) {
    Output out, err;
    EXPECT_EQ(run(argc, two, out, err), 1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "\nInvalid command line\n\nUsage: QUILLVET <FMS filename>\n");
  }
}

TEST(Output, StreamGetsEverythingInOrderThroughSmallBuffers) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::string want;
  {
    Output out(f, 16);
    for (int i = 0; i < 50; ++i) {
      std::string s = std::to_string(i) + std::string(i % 20, '.') + "\n";
      out.put(s);
      want += s;
    }
    EXPECT_TRUE(out.flush());
    out.put("tail");  // flushed when the output goes away
    want += "tail";
  }
  std::rewind(f);
  std::string got;
  for (int c; (c = std::fgetc(f)) != EOF;) got += static_cast<char>(c);
  std::fclose(f);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace qx::vet
