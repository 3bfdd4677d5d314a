/*
 * Checks what TextReader returns for literal byte strings, piece by piece and offset by offset,
 * and ends with one test of TextWriter's output and error report. The reader tests feed the same
 * rules from memory, scratch files, pipes and special paths, since each source takes its own
 * branch in open, refill and seek. Small buffers are passed on purpose, so that lines, line ends
 * and the byte-order mark straddle refills. The pipe tests fill the pipe and close its write end
 * before reading, as a single thread plays both sides.
 */
#include "textfile/text_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/support.h"
#include "textfile/text_writer.h"

namespace qx {
namespace {

// offset_after is tell() right after the read, so it counts the raw bytes consumed, dropped CRs
// included: "ab\r\n" gives the text "ab\n" and offset 4. A 0x1A is not consumed, so the offset
// stays on it.
struct Piece {
  std::string text;
  std::int64_t offset_after;
};

// Reads bytes through open_memory, which points straight at them; buffer therefore has no effect
// on this side and matters only to the file reader it is compared with.
std::vector<Piece> pieces_of(const std::string& bytes, std::size_t buffer) {
  TextReader r(buffer);
  r.open_memory(bytes);
  std::vector<Piece> out;
  // An empty piece can only mean the end, because a blank line comes back as "\n". Each view is
  // copied, as the next read overwrites the storage behind it.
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
  // Some literals are split after a hex escape because \x takes in every hex digit that follows:
  // unsplit, "\x1a" and "ef" would become a single escape.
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
      {"a byte-order mark at the start is skipped, offsets stay true",
       "\xEF\xBB\xBF"
       "ab\r\ncd\n",
       {{"ab\n", 7}, {"cd\n", 10}}},
      {"a file of the mark alone is empty", "\xEF\xBB\xBF", {}},
      {"the mark anywhere else is text",
       "ab\n\xEF\xBB\xBF"
       "cd\n",
       {{"ab\n", 3},
        {"\xEF\xBB\xBF"
         "cd\n",
         9}}},
      {"two bytes of the mark are text", "\xEF\xBBx\n", {{"\xEF\xBBx\n", 4}}},
      {"cr does not count toward 160",
       std::string(80, 'y') + "\r" + std::string(80, 'y') + "\r\n",
       {{std::string(160, 'y'), 161}, {"\n", 163}}},
  };
  for (const auto& c : cases) {
    // One byte cannot hold the three-byte mark, which is then looked at by a separate pread; 3
    // holds it exactly, 7 breaks longer lines across refills, and 4096 takes in any case whole.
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
      // The sizes are asserted, not just expected, since the loop below indexes all three vectors
      // by want's length.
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
    // The 0x1A left eof_ set and seek clears it. Offset 7 is still buffered with 4096 bytes, so
    // only pos_ moves; with 2 bytes it is not, and the next read fetches it anew.
    ASSERT_TRUE(r.seek(second));
    EXPECT_EQ(r.read_piece(), "line2\n");
    ASSERT_TRUE(r.seek(15));  // just past the 0x1A
    EXPECT_EQ(r.read_piece(), "line3\n");
    EXPECT_EQ(r.read_piece(), "");
    ASSERT_TRUE(r.seek(0));
    EXPECT_EQ(r.read_piece(), "line1\n");
    EXPECT_FALSE(r.seek(-1));
    // Seeking past the end succeeds; it is the read after it that finds nothing.
    ASSERT_TRUE(r.seek(1000));
    EXPECT_EQ(r.read_piece(), "");
    EXPECT_EQ(r.size(), static_cast<std::int64_t>(bytes.size()));
  }
}

// The text of a file with a byte-order mark starts at offset 3, whatever
// reads it first and wherever a seek goes inside the mark.
TEST(TextReader, ByteOrderMarkIsSkippedForEveryKindOfRead) {
  const std::string bytes =
      "\xEF\xBB\xBF"
      "A\r\nline2\n";
  test::ScratchDir dir;
  test::write_file(dir.file("f"), bytes);
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "memory");
    TextReader r(2);
    if (file) {
      ASSERT_TRUE(r.open(dir.file("f")));
    } else {
      r.open_memory(bytes);
    }
    EXPECT_TRUE(r.skipped_mark());
    EXPECT_EQ(r.tell(), 3);
    EXPECT_EQ(r.read_char(), 'A');
    EXPECT_EQ(r.read_char(), '\n');
    EXPECT_EQ(r.read_piece(), "line2\n");
    for (std::int64_t at : {0, 1, 2, 3}) {
      ASSERT_TRUE(r.seek(at));
      EXPECT_EQ(r.tell(), 3);
      EXPECT_EQ(r.read_piece(), "A\n");
    }
  }
  TextReader plain;
  plain.open_memory("A\n");
  EXPECT_FALSE(plain.skipped_mark());
  EXPECT_EQ(plain.tell(), 0);
}

TEST(TextReader, ReadCharSkipsCrAndStopsAt0x1A) {
  TextReader r;
  // open_memory keeps a view, not a copy, so the string has a name and outlives the reads.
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
  // The default kind accepts pipes, yet a directory is still refused at open.
  EXPECT_FALSE(r.open(dir.path()));
  EXPECT_EQ(errno, EISDIR);
}

// A FIFO nobody writes to: asked for a regular file, the reader refuses it
// at once instead of waiting in open(2) for a writer; a symlink to a regular
// file is followed.
TEST(TextReader, RegularOnlyRefusesFifoAndDeviceWithoutWaiting) {
  test::ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  test::write_file(dir.file("plain"), "x\n");
  // The relative target is resolved from the link's own directory, not the working directory.
  ASSERT_EQ(::symlink("plain", dir.file("link").c_str()), 0);
  struct Case {
    std::string path;
    int err;  // 0: opens
  };
  const Case cases[] = {
      {dir.file("fifo"), EINVAL}, {"/dev/null", EINVAL}, {dir.path(), EISDIR},
      {dir.file("plain"), 0},     {dir.file("link"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TextReader t;
    errno = 0;
    EXPECT_EQ(t.open(c.path, FileKind::kRegular), c.err == 0);
    if (c.err != 0) {
      EXPECT_EQ(errno, c.err);
    } else {
      EXPECT_EQ(t.read_piece(), "x\n");
    }
  }
}

// Any readable file may be a pipe: read in turn from start to end (no
// positioned reads), seeking back inside what is buffered but no further.
TEST(TextReader, ReadsAPipeInTurn) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::string bytes = "line1\r\n" + std::string(300, 'y') + "\n";
  // The 308 bytes fit in the pipe, so this returns although nobody is reading yet.
  ASSERT_EQ(::write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(p[1]);
  TextReader r(16);
  ASSERT_TRUE(r.open("/dev/fd/" + std::to_string(p[0])));
  ::close(p[0]);
  EXPECT_EQ(r.read_piece(), "line1\n");
  EXPECT_TRUE(r.seek(0));
  EXPECT_EQ(r.read_piece(), "line1\n");
  EXPECT_EQ(r.read_piece(), std::string(160, 'y'));
  // By now 167 bytes are consumed and the 16-byte buffer starts at offset 160, so offset 0 is
  // gone.
  EXPECT_FALSE(r.seek(0));
  // The refused seek left the position alone: 300 - 160 = 140 characters remain.
  EXPECT_EQ(r.read_piece(), std::string(140, 'y') + "\n");
  EXPECT_EQ(r.read_piece(), "");
  EXPECT_EQ(r.error(), 0);
}

TEST(TextReader, PipeWithAByteOrderMarkStartsAfterIt) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::string bytes =
      "\xEF\xBB\xBF"
      "line1\r\nline2\n";
  ASSERT_EQ(::write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(p[1]);
  TextReader r(1);  // too small for the mark: the reader makes room for it
  ASSERT_TRUE(r.open("/dev/fd/" + std::to_string(p[0])));
  ::close(p[0]);
  EXPECT_TRUE(r.skipped_mark());
  EXPECT_EQ(r.read_piece(), "line1\n");
  // 3 bytes of mark, 5 letters, CR and LF make 10.
  EXPECT_EQ(r.tell(), 10);
  EXPECT_EQ(r.read_piece(), "line2\n");
  EXPECT_EQ(r.read_piece(), "");
}

TEST(TextWriter, StoresEachLfAsCrLfAndReportsWriteFailure) {
  test::ScratchDir dir;
  TextWriter w;
  w.attach(test::create_for_writing(dir.file("out")));
  ASSERT_TRUE(w.is_open());
  w.write("one\ntwo");
  w.write("\n\n");
  EXPECT_TRUE(w.close());
  EXPECT_EQ(test::read_file(dir.file("out")), "one\r\ntwo\r\n\r\n");

  TextWriter full;
  // /dev/full opens normally but fails every write with ENOSPC.
  full.attach(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.is_open());
  // This only fills the buffer; the error arises when close() flushes, and close() puts it back in
  // errno.
  full.write("x\n");
  EXPECT_FALSE(full.close());
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
}  // namespace qx
