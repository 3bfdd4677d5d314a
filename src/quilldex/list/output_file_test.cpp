// Replacing an output: the new file beside it, the old file untouched until
// the commit, its permission bits kept, a symlink replaced and not written
// through, nothing left behind when the new file is dropped, and every
// failed write reported with the output's own message.
#include "quilldex/list/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "support/support.h"

namespace qx {
namespace {

void write_through(OutputFile& f, const std::string& bytes) {
  f.write_raw(bytes);
  f.finish();
}

// The new files in a directory: every name but the list's own.
std::vector<std::string> new_files(const test::ScratchDir& d, const std::string& list_name) {
  std::vector<std::string> out;
  for (const std::string& n : test::list_dir(d.path()))
    if (n != list_name) out.push_back(d.file(n));
  return out;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

TEST(OutputFile, OldListStaysUntilTheCommitThenTheNewOneHasItsBits) {
  test::ScratchDir d;
  std::string list = d.file("MASTER.TXT");
  test::write_file(list, "old list");
  ASSERT_EQ(::chmod(list.c_str(), 0640), 0);
  {
    OutputFile r(list, "output file");
    const std::vector<std::string> made = new_files(d, "MASTER.TXT");
    ASSERT_EQ(made.size(), 1u);  // in the list's own directory
    const std::string tmp = made[0];
    EXPECT_EQ(tmp.rfind(d.file(".MASTER.TXT.new."), 0), 0u) << tmp;
    write_through(r, "new list");
    EXPECT_EQ(test::read_file(list), "old list");
    r.commit();
    EXPECT_FALSE(test::file_exists(tmp));
  }
  EXPECT_EQ(test::read_file(list), "new list");
  EXPECT_EQ(mode_of(list) & 07777, 0640u);
  EXPECT_EQ(test::list_dir(d.path()), std::vector<std::string>{"MASTER.TXT"});
}

TEST(OutputFile, DroppedBeforeTheCommitLeavesTheOldListAlone) {
  test::ScratchDir d;
  std::string list = d.file("MASTER.TXT");
  test::write_file(list, "old list");
  {
    OutputFile r(list, "output file");
    write_through(r, "half a li");
  }
  EXPECT_EQ(test::read_file(list), "old list");
  EXPECT_EQ(test::list_dir(d.path()), std::vector<std::string>{"MASTER.TXT"});
  {
    OutputFile unwritten(d.file("NEW.TXT"), "output file");  // nothing written
  }
  EXPECT_EQ(test::list_dir(d.path()), std::vector<std::string>{"MASTER.TXT"});
}

TEST(OutputFile, SymlinkIsReplacedItsTargetUntouched) {
  test::ScratchDir d;
  test::write_file(d.file("TARGET"), "someone else's file");
  std::string list = d.file("MASTER.TXT");
  ASSERT_EQ(::symlink("TARGET", list.c_str()), 0);
  OutputFile r(list, "output file");
  write_through(r, "the list");
  r.commit();
  EXPECT_TRUE(S_ISREG(mode_of(list)));
  EXPECT_EQ(test::read_file(list), "the list");
  EXPECT_EQ(test::read_file(d.file("TARGET")), "someone else's file");
}

TEST(OutputFile, TwoAtOnceGetFilesOfTheirOwn) {
  test::ScratchDir d;
  OutputFile a(d.file("L"), "output file");
  const std::vector<std::string> first = new_files(d, "L");
  ASSERT_EQ(first.size(), 1u);
  OutputFile b(d.file("L"), "output file");
  std::vector<std::string> both = new_files(d, "L");
  ASSERT_EQ(both.size(), 2u);
  const std::string b_path = both[0] == first[0] ? both[1] : both[0];
  write_through(a, "a");
  write_through(b, "b");
  EXPECT_EQ(test::read_file(first[0]), "a");
  EXPECT_EQ(test::read_file(b_path), "b");
}

TEST(OutputFile, MissingDirectoryIsAnOpenError) {
  test::ScratchDir d;
  try {
    OutputFile r(d.file("no/such/LIST.TXT"), "output file");
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to open output file");
    EXPECT_EQ(e.argument, d.file("no/such/LIST.TXT"));
    EXPECT_EQ(e.err, ENOENT);
  }
}

// Text is DOS text and raw bytes are kept; a write that fails (a full disk)
// is reported by the next check with the output's own message and errno,
// and again by finish; the old file stays.
TEST(OutputFile, WritesAreCheckedWithTheOutputsOwnMessage) {
  test::ScratchDir d;
  const std::string path = d.file("P.HTM");
  {
    OutputFile f(path, "HTML file");
    f.write("a\nb\n");
    f.write_raw("c\n");
    f.check();
    f.finish();
    f.commit();
  }
  EXPECT_EQ(test::read_file(path), "a\r\nb\r\nc\n");

  std::string text(OutputFile::kPutAt - 1, 'x');
  OutputFile f(path, "HTML file");
  test::FileSizeLimit full(4096);
  f.put_raw(text);  // not yet gathered enough to be written
  EXPECT_EQ(text.size(), OutputFile::kPutAt - 1);
  text += 'y';
  for (const char* step : {"put", "finish"}) {
    SCOPED_TRACE(step);
    try {
      if (std::string(step) == "put") {
        f.put_raw(text);
      } else {
        f.finish();
      }
      ADD_FAILURE() << "the full disk went unnoticed";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Unable to write HTML file");
      EXPECT_EQ(e.argument, path);
      EXPECT_EQ(e.err, EFBIG);
    }
  }
  EXPECT_EQ(test::read_file(path), "a\r\nb\r\nc\n");
}

}  // namespace
}  // namespace qx
