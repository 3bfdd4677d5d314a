// The window reader against the streaming reader: the same pieces and
// positions at every offset, whatever the window, the lookbehind and the
// bytes (CR anywhere, 0x1A, long lines, no final LF), from memory and from
// a file that shrinks while it is open.
#include "textfile/block_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/support.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

// Pieces and the position after each, up to max pieces or the end.
template <class Reader>
std::vector<std::pair<std::string, std::int64_t>> pieces(Reader& in, std::int64_t at, int max) {
  std::vector<std::pair<std::string, std::int64_t>> got;
  in.seek(at);
  for (int i = 0; i < max; ++i) {
    std::string_view p = in.read_piece();
    got.emplace_back(std::string(p), in.tell());
    if (p.empty()) break;
  }
  return got;
}

const std::vector<std::string>& samples() {
  static const std::vector<std::string> s = {
      "LINE ONE\r\nLINE TWO\r\n  cont\r\nLAST\r\n",
      "no final line end\r\nlast",
      "lone\rcarriage return\r\r\nCR CR LF\n\rLF CR\r\n",
      "before\r\n\x1a after the end\r\n",
      "mid\x1aline\r\nnext\r\n",
      std::string(170, 'x') + "\r\n" + std::string(159, 'y') + "\r\n" + std::string(160, 'z') +
          "\n" + std::string(160, 'w') + "\r\n",
      "\r\n\r\n\n\n\r",
      "",
      std::string(300, ' ') + "\r",
      // A byte-order mark: skipped at offset 0 only.
      "\xEF\xBB\xBF"
      "  cont\r\nENTRY\r\n\xEF\xBB\xBF"
      "mid\r\n",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      // Lines that a window of 161 bytes or more takes in one pass, mixed
      // with those it must not: 159 and 160 characters, a stray CR, a tab,
      // LF alone and a 0x1A.
      std::string(78, 'a') + "\r\n" + std::string(159, 'b') + "\r\n" + std::string(40, 'c') + "\n" +
          std::string(160, 'd') + "\r\n" + std::string(30, 'e') + "\r" + std::string(30, 'f') +
          "\r\n" + std::string(20, 'g') + "\t" + "h\r\n" + std::string(100, 'i') + "\r\r\n" +
          std::string(78, 'j') + "\r\n" + "k\x1al\r\n" + std::string(200, 'm') + "\r\n",
  };
  return s;
}

TEST(BlockReader, SamePiecesAsTextReaderAtEveryOffset) {
  for (std::size_t si = 0; si < samples().size(); ++si) {
    const std::string& bytes = samples()[si];
    for (std::size_t window : {2u, 3u, 7u, 16u, 17u, 64u, 161u, 1024u}) {
      for (std::size_t behind : {std::size_t{0}, window / 2, window - 1, window + 5}) {
        BlockReader b(window);
        b.open_memory(bytes);
        b.set_lookbehind(behind);
        TextReader t(5);
        t.open_memory(bytes);
        for (std::int64_t at = 0; at <= static_cast<std::int64_t>(bytes.size()) + 1; ++at) {
          ASSERT_EQ(pieces(b, at, 6), pieces(t, at, 6))
              << "sample " << si << " window " << window << " behind " << behind << " at " << at;
        }
      }
    }
  }
}

// Through a file, opened or attached: the mark is looked at in the file
// itself, not in whatever window was fetched before.
TEST(BlockReader, ByteOrderMarkOfAFileIsSkipped) {
  test::ScratchDir dir;
  const std::string line2 = "  second line\r\n";
  test::write_file(dir.file("f"),
                   "\xEF\xBB\xBF"
                   "first\r\n" +
                       line2);
  BlockReader b(4);
  ASSERT_TRUE(b.open(dir.file("f")));
  b.seek(10);
  EXPECT_EQ(b.read_piece(), "  second line\n");
  for (std::int64_t at : {2, 0}) {
    b.seek(at);
    EXPECT_EQ(b.read_piece(), "first\n");
    EXPECT_EQ(b.tell(), 10);
  }
  BlockReader attached;
  attached.attach(b.fd());
  attached.seek(0);
  EXPECT_EQ(attached.read_piece(), "first\n");
}

TEST(BlockReader, SeekAfterTheEndMarkerReadsOnAndNegativeSeekFails) {
  std::string bytes =
      "AB\x1a"
      "CD\r\nEF\r\n";
  BlockReader b(4);
  b.open_memory(bytes);
  EXPECT_EQ(b.read_piece(), "AB");
  EXPECT_EQ(b.tell(), 2);  // stays on the 0x1A
  EXPECT_EQ(b.read_piece(), "");
  EXPECT_TRUE(b.seek(3));
  EXPECT_EQ(b.read_piece(), "CD\n");
  EXPECT_EQ(b.read_piece(), "EF\n");
  EXPECT_EQ(b.read_piece(), "");
  EXPECT_FALSE(b.seek(-1));
}

TEST(BlockReader, OneFetchForTheLinesAroundAnOffset) {
  // Eight lines of 20 bytes: from line 3 down, and up from line 6 with the
  // window ending after it, each take one read of the file.
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += std::string(18, static_cast<char>('a' + i)) + "\r\n";
  test::ScratchDir dir;
  test::write_file(dir.file("F"), bytes);
  BlockReader down(100);
  ASSERT_TRUE(down.open(dir.file("F")));
  down.seek(60);
  std::vector<std::string> got;
  test::ReadCount down_reads;
  for (int i = 0; i < 4; ++i) got.emplace_back(down.read_piece());
  EXPECT_EQ(down_reads.reads(), 1u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], std::string(18, 'd' + i) + "\n");

  BlockReader up(100);
  ASSERT_TRUE(up.open(dir.file("F")));
  up.set_lookbehind(100 - 20);
  got.clear();
  test::ReadCount up_reads;
  for (int line = 6; line >= 2; --line) {
    up.seek(line * 20);
    got.emplace_back(up.read_piece());
  }
  EXPECT_EQ(up_reads.reads(), 1u);
  for (int line = 6; line >= 2; --line)
    EXPECT_EQ(got[6 - line], std::string(18, 'a' + line) + "\n");
  // forget() makes the next read go to the file again.
  up.forget();
  up.seek(0);
  test::ReadCount again;
  std::string first(up.read_piece());
  EXPECT_EQ(again.reads(), 1u);
  EXPECT_EQ(first, std::string(18, 'a') + "\n");
}

TEST(BlockReader, FileThatShrinksWhileOpenEndsQuietly) {
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes += "line " + std::to_string(100 + i) + "          \r\n";
  test::ScratchDir dir;
  std::string path = dir.file("F");
  test::write_file(path, bytes);
  BlockReader b(64);
  ASSERT_TRUE(b.open(path));
  b.seek(40 * 20);
  EXPECT_EQ(b.read_piece(), "line 140          \n");
  // Cut the file inside line 10: the window still holds line 40 until it is
  // forgotten; afterwards the file's present bytes are all there is.
  ASSERT_EQ(::truncate(path.c_str(), 10 * 20 + 7), 0);
  b.forget();
  EXPECT_EQ(pieces(b, 40 * 20, 3), (std::vector<std::pair<std::string, std::int64_t>>{{"", 800}}));
  EXPECT_EQ(pieces(b, 9 * 20, 3), (std::vector<std::pair<std::string, std::int64_t>>{
                                      {"line 109          \n", 200}, {"line 11", 207}, {"", 207}}));
  EXPECT_EQ(b.error(), 0);
}

TEST(BlockReader, ReopenReadsTheSameFileThroughADescriptionOfItsOwn) {
  std::string bytes = "FIRST LINE\r\n  second\r\nTHIRD\r\n";
  test::ScratchDir dir;
  std::string path = dir.file("F");
  test::write_file(path, bytes);
  BlockReader first;
  ASSERT_TRUE(first.open(path));
  BlockReader other;
  ASSERT_TRUE(other.reopen(first.fd()));
  EXPECT_NE(other.fd(), first.fd());
  // Removed and replaced by another file of that name: still the first file.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  test::write_file(path, "OTHER BYTES\r\n");
  TextReader t;
  t.open_memory(bytes);
  for (std::int64_t at : {0, 12, 14, 24}) EXPECT_EQ(pieces(other, at, 4), pieces(t, at, 4));
  // Its own description: closing it leaves the first one readable.
  int own = other.fd();
  other.close();
  EXPECT_EQ(::fcntl(own, F_GETFD), -1);
  EXPECT_EQ(pieces(first, 12, 1), pieces(t, 12, 1));
  EXPECT_FALSE(other.reopen(-1));
  EXPECT_FALSE(other.is_open());
}

TEST(BlockReader, OpenFailsForAMissingFileOrADirectory) {
  test::ScratchDir dir;
  BlockReader b;
  EXPECT_FALSE(b.open(dir.file("NONE")));
  EXPECT_FALSE(b.open(dir.path()));
  EXPECT_FALSE(b.is_open());
}

}  // namespace
}  // namespace qx
