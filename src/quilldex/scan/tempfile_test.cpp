// The temporary files: creation, appending and loading.
#include "quilldex/scan/tempfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quilldex/fatal_error.h"
#include "support/workdir.h"

namespace qx {
namespace {

FileRecord rec(int i) {
  FileRecord r;
  std::string name = std::string("F").append(std::to_string(i)) + ".ZIP";
  std::copy(name.begin(), name.end(), r.filename.begin());
  r.filesize = i * 3;
  r.filedate = 930000 + i % 1000;
  r.place = EntryPlace::at(static_cast<std::size_t>(i % 50), i * 58);
  return r;
}

bool same(const FileRecord& a, const FileRecord& b) {
  return a.name() == b.name() && a.filesize == b.filesize && a.filedate == b.filedate &&
         a.place == b.place;
}

// The line offset's bytes: the low 32 bits where a 32-bit offset stands,
// bits 32 to 47 in the word after them, so an offset below 2 GiB (or 4 GiB)
// gives the bytes a 32-bit offset would, and one past it is kept whole.
TEST(Filerec, LineOffsetPast32BitsKeepsItsHighBitsInTheWordAfterIt) {
  struct Case {
    std::int64_t offset;
    unsigned char bytes[6];  // offsets 21 to 26 of the record
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0}},
      {123456, {0x40, 0xE2, 0x01, 0, 0, 0}},
      {0x7FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
      {0x80000005, {0x05, 0, 0, 0x80, 0, 0}},
      {0x1234567890AB, {0xAB, 0x90, 0x78, 0x56, 0x34, 0x12}},
      {kMaxLineOffset, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    FileRecord r = rec(7);
    r.place = EntryPlace::at(7, c.offset);
    unsigned char out[kFileRecordSize];
    encode_filerec(r, out);
    EXPECT_EQ(std::vector<unsigned char>(out + 21, out + 27),
              std::vector<unsigned char>(c.bytes, c.bytes + 6));
    EXPECT_TRUE(same(decode_filerec(out), r));
  }
}

TEST(Tempfile, CreateWritesAZeroCount) {
  test::InScratchDir wd;
  test::write_file(wd.file("$QXTEMP.GAM"), "old contents");
  ASSERT_TRUE(create_tempfile("GAM"));
  EXPECT_EQ(test::read_file(wd.file("$QXTEMP.GAM")), std::string(2, '\0'));
  std::vector<FileRecord> got;
  test::load_tempfile_into("GAM", got);
  EXPECT_TRUE(got.empty());
}

// Whatever stands at the name (a hard link to another file, a symlink, a
// FIFO) is replaced by a file of the run's own; what it led to is untouched.
TEST(Tempfile, CreateNeverWritesThroughWhatStoodAtTheName) {
  test::InScratchDir wd;
  test::write_file(wd.file("OUTSIDE"), "someone else's file");
  ASSERT_EQ(::link(wd.file("OUTSIDE").c_str(), wd.file("$QXTEMP.HL").c_str()), 0);
  ASSERT_EQ(::symlink("OUTSIDE", wd.file("$QXTEMP.SL").c_str()), 0);
  ASSERT_EQ(::mkfifo(wd.file("$QXTEMP.FF").c_str(), 0644), 0);
  for (const char* code : {"HL", "SL", "FF"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(create_tempfile(code));
    ASSERT_TRUE(test::append_tempfile(code, std::vector<FileRecord>{rec(4)}));
    struct stat st;
    ASSERT_EQ(::lstat(wd.file(std::string("$QXTEMP.") + code).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
  }
  EXPECT_EQ(test::read_file(wd.file("OUTSIDE")), "someone else's file");
}

TEST(Tempfile, AppendsKeepOrderAndCount) {
  test::InScratchDir wd;
  ASSERT_TRUE(create_tempfile("A b"));
  std::vector<FileRecord> first = {rec(1), rec(2)}, second = {rec(3)};
  ASSERT_TRUE(test::append_tempfile("A b", first));
  ASSERT_TRUE(test::append_tempfile("A b", {}));
  ASSERT_TRUE(test::append_tempfile("A b", second));
  std::string bytes = test::read_file(wd.file("$QXTEMP.A b"));
  ASSERT_EQ(bytes.size(), 2 + 3 * kFileRecordSize);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x03\x00", 2));
  std::vector<FileRecord> got = {rec(0)};  // loading appends
  test::load_tempfile_into("A b", got);
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(got[i], rec(i))) << i;
}

TEST(Tempfile, MoreRecordsThanTheCountFieldHolds) {
  test::InScratchDir wd;
  ASSERT_TRUE(create_tempfile("BIG"));
  std::vector<FileRecord> a, b;
  for (int i = 0; i < 30000; ++i) a.push_back(rec(i));
  for (int i = 30000; i < 70000; ++i) b.push_back(rec(i));
  ASSERT_TRUE(test::append_tempfile("BIG", a));
  ASSERT_TRUE(test::append_tempfile("BIG", b));
  std::string bytes = test::read_file(wd.file("$QXTEMP.BIG"));
  // The field holds the low 16 bits: 70000 - 65536 = 4464 = 0x1170.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x70\x11", 2));
  std::vector<FileRecord> got;
  test::load_tempfile_into("BIG", got);
  ASSERT_EQ(got.size(), 70000u);
  for (int i : {0, 2047, 2048, 29999, 30000, 32767, 32768, 65535, 65536, 69999})
    EXPECT_TRUE(same(got[i], rec(i))) << i;
}

// A file that cannot be opened, or whose records do not match its count
// and length, ends the run with the reason; none of its records is given.
TEST(Tempfile, MissingOrShortFileIsARunFailure) {
  test::InScratchDir wd;
  ASSERT_TRUE(create_tempfile("P"));
  ASSERT_TRUE(test::append_tempfile("P", std::vector<FileRecord>{rec(5), rec(6)}));
  const std::string whole = test::read_file(wd.file("$QXTEMP.P"));
  struct Case {
    std::string bytes;  // empty: no file
    std::string message;
    int err;
    std::string reason;
  };
  const Case cases[] = {
      {"", "Unable to open tempfile", ENOENT, ""},
      {whole.substr(0, whole.size() - kFileRecordSize), "Unable to read tempfile", 0,
       "records missing"},  // fewer records than the count
      {whole + std::string(10, 'z'), "Unable to read tempfile", 0,
       "records missing"},                                                    // a partial record
      {whole.substr(0, 1), "Unable to read tempfile", 0, "records missing"},  // no whole count
      {std::string("\x05\x00", 2) + whole.substr(2), "Unable to read tempfile", 0,
       "records missing"},  // a count beyond the records
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    ::unlink(wd.file("$QXTEMP.P").c_str());
    if (!c.bytes.empty()) test::write_file(wd.file("$QXTEMP.P"), c.bytes);
    std::vector<FileRecord> got;
    try {
      test::load_tempfile_into("P", got);
      ADD_FAILURE() << "loaded";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.argument, "$QXTEMP.P");
      EXPECT_EQ(e.err, c.err);
      EXPECT_EQ(e.reason, c.reason);
    }
    EXPECT_TRUE(got.empty());
  }
  EXPECT_FALSE(test::append_tempfile("NO", std::vector<FileRecord>{rec(1)}));
  EXPECT_FALSE(test::file_exists(wd.file("$QXTEMP.NO")));
}

}  // namespace
}  // namespace qx
