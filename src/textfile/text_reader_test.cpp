#include "textfile/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"
#include "textfile/text_writer.h"

namespace qx {
namespace {

struct Piece {
  std::string text;
  std::int64_t offset_after;
};

std::vector<Piece> pieces_of(const std::string& bytes, std::size_t buffer) {
  TextReader r(buffer);
  r.open_memory(bytes);
  std::vector<Piece> out;
  for (std::string_view p = r.read_piece(); !p.empty(); p = r.read_piece()) {
    out.push_back({std::string(p), r.tell()});
  }
  return out;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<Piece> want;
};

TEST(TextReader, PiecesFollowDosTextRules) {
  std::string long170(170, 'x');
  const std::vector<ReadCase> cases = {
      {"empty", "", {}},
      {"crlf lines", "ab\r\ncd\r\n", {{"ab\n", 4}, {"cd\n", 8}}},
      {"lf lines", "ab\ncd\n", {{"ab\n", 3}, {"cd\n", 6}}},
      {"last line without lf", "ab\r\ncd", {{"ab\n", 4}, {"cd", 6}}},
      {"stray cr inside a line", "a\rb\n", {{"ab\n", 4}}},
      {"lone cr line", "\r\r\n", {{"\n", 3}}},
      {"0x1a ends the file",
       "ab\ncd\x1a"
       "ef\n",
       {{"ab\n", 3}, {"cd", 5}}},
      {"0x1a at a line start",
       "ab\n\x1a"
       "cd\n",
       {{"ab\n", 3}}},
      {"170 characters arrive as 160 and 11",
       long170 + "\n",
       {{std::string(160, 'x'), 160}, {std::string(10, 'x') + "\n", 171}}},
      {"cr does not count toward 160",
       std::string(80, 'y') + "\r" + std::string(80, 'y') + "\r\n",
       {{std::string(160, 'y'), 161}, {"\n", 163}}},
  };
  for (const auto& c : cases) {
    for (std::size_t buffer : {1u, 3u, 7u, 4096u}) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(buffer));
      // A file of the same bytes must read exactly like the memory buffer.
      test::ScratchDir dir;
      test::write_file(dir.file("f"), c.bytes);
      TextReader fr(buffer);
      ASSERT_TRUE(fr.open(dir.file("f")));
      std::vector<Piece> from_file;
      for (std::string_view p = fr.read_piece(); !p.empty(); p = fr.read_piece()) {
        from_file.push_back({std::string(p), fr.tell()});
      }
      auto from_memory = pieces_of(c.bytes, buffer);
      ASSERT_EQ(from_memory.size(), c.want.size());
      ASSERT_EQ(from_file.size(), c.want.size());
      for (std::size_t i = 0; i < c.want.size(); ++i) {
        EXPECT_EQ(from_memory[i].text, c.want[i].text) << i;
        EXPECT_EQ(from_memory[i].offset_after, c.want[i].offset_after) << i;
        EXPECT_EQ(from_file[i].text, c.want[i].text) << i;
        EXPECT_EQ(from_file[i].offset_after, c.want[i].offset_after) << i;
      }
    }
  }
}

TEST(TextReader, SeekGoesBackToTrueOffsetsAndPastAn0x1A) {
  std::string bytes = "line1\r\nline2\r\n\x1aline3\r\n";
  for (std::size_t buffer : {2u, 4096u}) {
    test::ScratchDir dir;
    test::write_file(dir.file("f"), bytes);
    TextReader r(buffer);
    ASSERT_TRUE(r.open(dir.file("f")));
    EXPECT_EQ(r.read_piece(), "line1\n");
    std::int64_t second = r.tell();
    EXPECT_EQ(second, 7);
    EXPECT_EQ(r.read_piece(), "line2\n");
    EXPECT_EQ(r.read_piece(), "");  // 0x1A
    ASSERT_TRUE(r.seek(second));
    EXPECT_EQ(r.read_piece(), "line2\n");
    ASSERT_TRUE(r.seek(15));  // just past the 0x1A
    EXPECT_EQ(r.read_piece(), "line3\n");
    EXPECT_EQ(r.read_piece(), "");
    ASSERT_TRUE(r.seek(0));
    EXPECT_EQ(r.read_piece(), "line1\n");
    EXPECT_FALSE(r.seek(-1));
    ASSERT_TRUE(r.seek(1000));
    EXPECT_EQ(r.read_piece(), "");
    EXPECT_EQ(r.size(), static_cast<std::int64_t>(bytes.size()));
  }
}

TEST(TextReader, ReadCharSkipsCrAndStopsAt0x1A) {
  TextReader r;
  std::string bytes = "A\r\nY\x1aZ";
  r.open_memory(bytes);
  EXPECT_EQ(r.read_char(), 'A');
  EXPECT_EQ(r.read_char(), '\n');
  EXPECT_EQ(r.read_char(), 'Y');
  EXPECT_EQ(r.read_char(), -1);
  EXPECT_EQ(r.read_char(), -1);
}

TEST(TextReader, OpenFailsWithErrnoForMissingFileAndDirectory) {
  test::ScratchDir dir;
  TextReader r;
  errno = 0;
  EXPECT_FALSE(r.open(dir.file("missing")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(r.open(dir.path()));
  EXPECT_EQ(errno, EISDIR);
}

TEST(TextWriter, StoresEachLfAsCrLfAndReportsWriteFailure) {
  test::ScratchDir dir;
  TextWriter w;
  ASSERT_TRUE(w.open(dir.file("out")));
  w.write("one\ntwo");
  w.write("\n\n");
  EXPECT_TRUE(w.close());
  EXPECT_EQ(test::read_file(dir.file("out")), "one\r\ntwo\r\n\r\n");

  TextWriter full;
  ASSERT_TRUE(full.open("/dev/full"));
  full.write("x\n");
  EXPECT_FALSE(full.close());
  EXPECT_EQ(errno, ENOSPC);

  TextWriter bad;
  EXPECT_FALSE(bad.open(dir.file("no/such/dir/out")));
}

}  // namespace
}  // namespace qx
