// The reader's one-pass path for ordinary lines must give exactly what the
// general path gives. A file read through a 7-byte buffer never has the 161
// bytes ahead that the one-pass path needs; the same bytes in memory nearly
// always do.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/support.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

struct Piece {
  std::string text;
  std::int64_t offset_after;
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> pieces_of(TextReader& r) {
  std::vector<Piece> out;
  for (std::string_view p = r.read_piece(); !p.empty(); p = r.read_piece()) {
    out.push_back({std::string(p), r.tell()});
  }
  return out;
}

void expect_same_as_slow_path(const std::string& bytes) {
  TextReader mem;
  mem.open_memory(bytes);
  std::vector<Piece> fast = pieces_of(mem);
  test::ScratchDir dir;
  test::write_file(dir.file("f"), bytes);
  TextReader file(7);
  ASSERT_TRUE(file.open(dir.file("f")));
  std::vector<Piece> slow = pieces_of(file);
  ASSERT_EQ(fast.size(), slow.size());
  for (std::size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(fast[i], slow[i]) << "piece " << i;
  }
}

TEST(TextReaderFastPath, LineEndsAroundThePieceLimit) {
  const std::string pad(300, 'z');  // keeps 161 bytes ahead of each line
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 143u, 144u, 158u, 159u, 160u, 161u, 175u}) {
    std::string body(n, 'x');
    for (const char* end : {"\n", "\r\n", "\r", "\r\r\n", "\x1a"}) {
      SCOPED_TRACE(std::to_string(n) + " characters, end " +
                   std::to_string(std::string(end).size()));
      expect_same_as_slow_path(body + end + pad + "\n");
      expect_same_as_slow_path(pad + "\n" + body + end + pad + "\n");
    }
  }
}

TEST(TextReaderFastPath, ControlBytesInsideLines) {
  const std::string pad(200, 'q');
  const std::vector<std::string> inners = {"\t",   "\x01", "\x19", "\x1b",
                                           "\x80", "\xff", "\r",   std::string(1, '\0')};
  for (const std::string& inner : inners) {
    std::string bytes = pad + "\n";
    for (std::size_t at : {0u, 5u, 15u, 16u, 77u, 159u}) {
      std::string line(100, 'a');
      line.insert(at < line.size() ? at : line.size(), inner);
      bytes += line + "\r\n";
    }
    expect_same_as_slow_path(bytes + pad + "\r\n");
  }
}

TEST(TextReaderFastPath, MixedLinesAgreeWithTheGeneralPath) {
  // Deterministic lines of every length up to 200 with CR LF, LF, stray CRs
  // and tabs, and a 0x1A near the end.
  std::uint32_t x = 12345;
  auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7fff; };
  std::string bytes;
  for (int line = 0; line < 3000; ++line) {
    std::size_t n = next() % 201;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned r = next() % 64;
      bytes += r == 0 ? '\r' : r == 1 ? '\t' : r == 2 ? '\xb3' : static_cast<char>('a' + r % 26);
    }
    bytes += next() % 3 ? "\r\n" : "\n";
  }
  bytes +=
      "tail\x1a"
      "after the end\r\n";
  expect_same_as_slow_path(bytes);
}

TEST(TextReaderFastPath, SeekBackRereadsTheSamePiece) {
  std::string line = std::string(70, 'm') + "\r\n";
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes += line;
  TextReader r;
  r.open_memory(bytes);
  ASSERT_EQ(r.read_piece(), std::string(70, 'm') + "\n");
  std::int64_t at = r.tell();
  EXPECT_EQ(at, 72);
  std::string second(r.read_piece());
  ASSERT_TRUE(r.seek(at));
  EXPECT_EQ(r.read_piece(), second);
  ASSERT_TRUE(r.seek(0));
  EXPECT_EQ(r.read_piece(), std::string(70, 'm') + "\n");
}

}  // namespace
}  // namespace qx
