// The writer's CR LF conversion against the rule itself, for line ends at
// every place of the 16-byte blocks it copies, lines longer than its
// buffer, and texts handed over in pieces of any size.
#include "textfile/text_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/support.h"

namespace qx {
namespace {

std::string with_crlf(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

// Writes text in pieces of the given sizes (cycled) and returns the file.
std::string written(const std::string& text, std::initializer_list<std::size_t> sizes) {
  test::ScratchDir dir;
  TextWriter w;
  w.attach(test::create_for_writing(dir.file("out")));
  EXPECT_TRUE(w.is_open());
  std::size_t at = 0;
  for (auto it = sizes.begin(); at < text.size(); ++it) {
    if (it == sizes.end()) it = sizes.begin();
    w.write(std::string_view(text).substr(at, *it));
    at += *it;
  }
  EXPECT_TRUE(w.close());
  return test::read_file(dir.file("out"));
}

TEST(TextWriter, EveryLfBecomesCrLfWhereverItStands) {
  // Lines of every length from 0 to 40, LF runs, a CR already there, and
  // bytes that only look like line ends.
  std::string text;
  for (std::size_t n = 0; n <= 40; ++n)
    text += std::string(n, static_cast<char>('a' + n % 26)) + "\n";
  text += "\n\n\n\r\nx\x0b\x0d\x8a\n";
  for (std::size_t shift = 0; shift < 17; ++shift) {
    std::string t = std::string(shift, '-') + text;
    SCOPED_TRACE(shift);
    EXPECT_EQ(written(t, {t.size()}), with_crlf(t));
    EXPECT_EQ(written(t, {1}), with_crlf(t));
    EXPECT_EQ(written(t, {15, 16, 17, 3}), with_crlf(t));
  }
}

TEST(TextWriter, TextsLargerThanTheBufferAndAllLineEnds) {
  std::uint32_t x = 7;
  auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7fff; };
  std::string text;
  while (text.size() < 3 * TextWriter::kBufferSize) {
    std::size_t n = next() % 200;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>(' ' + next() % 90);
    text += '\n';
  }
  std::string lfs(TextWriter::kBufferSize + 5, '\n');  // doubles every byte
  std::string one_line(2 * TextWriter::kBufferSize + 3, 'q');
  for (const std::string* t : {&text, &lfs, &one_line}) {
    EXPECT_EQ(written(*t, {t->size()}), with_crlf(*t));
    EXPECT_EQ(written(*t, {4093, 100000, 7}), with_crlf(*t));
  }
}

// Raw bytes keep their LFs, in order with converted text around them,
// across buffer boundaries.
TEST(TextWriter, RawBytesAreWrittenAsTheyAre) {
  test::ScratchDir dir;
  TextWriter w;
  w.attach(test::create_for_writing(dir.file("out")));
  std::string raw(TextWriter::kBufferSize + 11, 'r');
  raw[0] = raw[TextWriter::kBufferSize] = '\n';
  std::string small(TextWriter::kBufferSize / 8 - 1, 's');  // buffered, just
  small[3] = '\n';
  w.write("a\n");
  w.write_raw(raw);
  w.write_raw("b\nc");
  for (int i = 0; i < 9; ++i) w.write_raw(small);
  w.write("d\n");
  ASSERT_TRUE(w.close());
  std::string smalls;
  for (int i = 0; i < 9; ++i) smalls += small;
  EXPECT_EQ(test::read_file(dir.file("out")), "a\r\n" + raw + "b\nc" + smalls + "d\r\n");
}

}  // namespace
}  // namespace qx
