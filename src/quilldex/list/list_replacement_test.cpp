// Replacing the list: the new file beside the list, the old list untouched
// until the commit, its permission bits kept, a symlink replaced and not
// written through, nothing left behind when the replacement is dropped; and
// the refusal of a list path that names one of the run's inputs.
#include "quilldex/list/list_replacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "support/support.h"

namespace qx {
namespace {

// take_fd leaves -1 in the replacement, so the object no longer holds the number closed here. The
// ASSERT macros need a function that returns void, and a failed one ends this helper but not the
// test that called it.
void write_through(ListReplacement& r, const std::string& bytes) {
  int fd = r.take_fd();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(::close(fd), 0);
}

// The new files in a directory: every name but the list's own.
std::vector<std::string> new_files(const test::ScratchDir& d, const std::string& list_name) {
  // The list need not exist: with no file of that name, everything in the directory is returned.
  std::vector<std::string> out;
  for (const std::string& n : test::list_dir(d.path()))
    if (n != list_name) out.push_back(d.file(n));
  return out;
}

// lstat reports a symlink as itself, not as its target, so the symlink test can tell a regular
// file from a link still in place.
mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

TEST(ListReplacement, OldListStaysUntilTheCommitThenTheNewOneHasItsBits) {
  test::ScratchDir d;
  std::string list = d.file("MASTER.TXT");
  test::write_file(list, "old list");
  // Under the common umask 022 a list made afresh would get 0644, so finding 0640 at the end shows
  // that the bits came from the old list.
  ASSERT_EQ(::chmod(list.c_str(), 0640), 0);
  {
    ListReplacement r(list);
    const std::vector<std::string> made = new_files(d, "MASTER.TXT");
    ASSERT_EQ(made.size(), 1u);  // in the list's own directory
    const std::string tmp = made[0];
    // rfind from position 0 can match only at the start, which makes this a prefix test. The six
    // characters after the prefix are picked by mkostemp and cannot be predicted.
    EXPECT_EQ(tmp.rfind(d.file(".MASTER.TXT.new."), 0), 0u) << tmp;
    write_through(r, "new list");
    EXPECT_EQ(test::read_file(list), "old list");
    r.commit();
    // The rename took the hidden name away, so it is gone while the object still lives.
    EXPECT_FALSE(test::file_exists(tmp));
  }
  EXPECT_EQ(test::read_file(list), "new list");
  EXPECT_EQ(mode_of(list) & 07777, 0640u);
  // The destructor has run by now; with committed_ set it unlinks nothing.
  EXPECT_EQ(test::list_dir(d.path()), std::vector<std::string>{"MASTER.TXT"});
}

TEST(ListReplacement, DroppedBeforeTheCommitLeavesTheOldListAlone) {
  test::ScratchDir d;
  std::string list = d.file("MASTER.TXT");
  test::write_file(list, "old list");
  {
    ListReplacement r(list);
    write_through(r, "half a li");
  }
  EXPECT_EQ(test::read_file(list), "old list");
  EXPECT_EQ(test::list_dir(d.path()), std::vector<std::string>{"MASTER.TXT"});
  {
    // The object still holds the descriptor here, so its destructor has both a descriptor to close
    // and a file to unlink.
    ListReplacement unwritten(d.file("NEW.TXT"));  // descriptor never taken
  }
  EXPECT_EQ(test::list_dir(d.path()), std::vector<std::string>{"MASTER.TXT"});
}

TEST(ListReplacement, SymlinkIsReplacedItsTargetUntouched) {
  test::ScratchDir d;
  test::write_file(d.file("TARGET"), "someone else's file");
  std::string list = d.file("MASTER.TXT");
  ASSERT_EQ(::symlink("TARGET", list.c_str()), 0);
  ListReplacement r(list);
  write_through(r, "the list");
  r.commit();
  EXPECT_TRUE(S_ISREG(mode_of(list)));
  EXPECT_EQ(test::read_file(list), "the list");
  EXPECT_EQ(test::read_file(d.file("TARGET")), "someone else's file");
}

// Neither replacement is committed, so both files are still under their hidden names when read
// back, and both go when the objects do.
TEST(ListReplacement, TwoAtOnceGetFilesOfTheirOwn) {
  test::ScratchDir d;
  ListReplacement a(d.file("L"));
  const std::vector<std::string> first = new_files(d, "L");
  ASSERT_EQ(first.size(), 1u);
  ListReplacement b(d.file("L"));
  std::vector<std::string> both = new_files(d, "L");
  ASSERT_EQ(both.size(), 2u);
  // The order of the listing is not relied on: b's file is whichever one was not there before.
  const std::string b_path = both[0] == first[0] ? both[1] : both[0];
  write_through(a, "a");
  write_through(b, "b");
  EXPECT_EQ(test::read_file(first[0]), "a");
  EXPECT_EQ(test::read_file(b_path), "b");
}

// lstat gives ENOENT for a missing parent too, which the constructor accepts as a list yet to be
// made; creating the new file is then what fails.
TEST(ListReplacement, MissingDirectoryIsAnOpenError) {
  test::ScratchDir d;
  try {
    ListReplacement r(d.file("no/such/LIST.TXT"));
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to open output file");
    EXPECT_EQ(e.argument, d.file("no/such/LIST.TXT"));
    EXPECT_EQ(e.err, ENOENT);
  }
}

TEST(RefuseOutputAmong, SameFileByAnyNameIsRefusedFilesYetToBeMadeByPath) {
  test::ScratchDir d;
  for (const char* f : {"CFG", "DIR", "A.FMS", "B.FMS", "HEAD", "FOOT"})
    test::write_file(d.file(f), f);
  // A hard link shares the inode of B.FMS, so it matches by device and inode though the names
  // differ.
  ASSERT_EQ(::link(d.file("B.FMS").c_str(), d.file("HARD").c_str()), 0);
  // This one matches because output_among calls stat, which follows the link to HEAD.
  ASSERT_EQ(::symlink("HEAD", d.file("SOFT").c_str()), 0);
  const std::vector<NamedInput> inputs = {{"config", d.file("CFG")},
                                          {"directory", d.file("DIR")},
                                          {"FMS", d.file("A.FMS")},
                                          {"FMS", d.file("B.FMS")},
                                          {"header", d.file("HEAD")},
                                          {"footer", d.file("FOOT")},
                                          {"footer", ""},
                                          // not made yet: compared by path
                                          {"temporary", d.file("$QXTEMP.A01")},
                                          {"HTML", d.file("NEW.HTM")}};
  struct Case {
    std::string list;
    std::string refusal;  // empty: accepted
  };
  // Files not yet made are matched by directory and last name: "/./NEW.HTM" leads to the same
  // directory and name as the HTML entry, while NEW.HTML differs by one letter and is accepted.
  const Case cases[] = {
      {d.file("CFG"), "Output file is also the config file"},
      {d.file("DIR"), "Output file is also the directory file"},
      {d.file("A.FMS"), "Output file is also the FMS file"},
      {d.file("HARD"), "Output file is also the FMS file"},  // another name of B.FMS
      {d.file("SOFT"), "Output file is also the header file"},
      {d.file("FOOT"), "Output file is also the footer file"},
      {d.file("MASTER.TXT"), ""},  // no list yet
      {d.file("."), ""},           // exists, but is no input
      {d.file("$QXTEMP.A01"), "Output file is also the temporary file"},
      {d.path() + "/./NEW.HTM", "Output file is also the HTML file"},
      {d.file("NEW.HTML"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    try {
      refuse_output_among(c.list, inputs);
      // Reached only when nothing was thrown, so a case that expects a refusal fails here; an
      // unexpected refusal fails on the message below.
      EXPECT_EQ(c.refusal, "");
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, c.refusal);
      EXPECT_EQ(e.argument, c.list);
      EXPECT_EQ(e.err, 0);  // no errno text: the cause is the path itself
    }
  }
}

}  // namespace
}  // namespace qx
