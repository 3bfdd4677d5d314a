// The backup's name, the refusals of a plan, and a rewrite in a scratch
// directory: the new bytes under the name with the old mode, the old file
// itself (same inode, same time stamp) under the backup name, and a file
// changed since it was read left alone.
#include "quilldex/fix/file_rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "support/support.h"

namespace qx {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

TEST(BackupName, ExtensionReplacedByBak) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FILES1.FMS", "FILES1.BAK"},
      {"FILES", "FILES.BAK"},
      {"files1.fms", "files1.bak"},
      {"Files1.fms", "Files1.BAK"},
      {"A.B.FMS", "A.B.BAK"},
      {".FMS", ".FMS.BAK"},
      {"X.", "X.BAK"},
      {"CAT.BAK", "CAT.BAK"},
  };
  for (const auto& [name, bak] : cases) EXPECT_EQ(backup_name(name), bak) << name;
}

ReadFile read_for_fix(const std::string& path) {
  ReadFile f;
  f.shown = f.host = path;
  EXPECT_EQ(::stat(path.c_str(), &f.st), 0);
  f.bytes = read_file(path);
  return f;
}

TEST(PlanRewrite, Refusals) {
  ScratchDir dir;
  write_file(dir.file("CAT.BAK"), "x\r\n");
  EXPECT_EQ(plan_rewrite(read_for_fix(dir.file("CAT.BAK"))).refused,
            "its name is its own backup's name (CAT.BAK)");

  write_file(dir.file("A.FMS"), "a\r\n");
  const ReadFile a = read_for_fix(dir.file("A.FMS"));
  const RewritePlan free = plan_rewrite(a);
  EXPECT_EQ(free.refused, "");
  EXPECT_EQ(free.backup, dir.file("A.BAK"));
  EXPECT_EQ(free.backup_shown, dir.file("A.BAK"));

  write_file(dir.file("a.Bak"), "mine\r\n");
  EXPECT_EQ(plan_rewrite(a).refused, "the backup name " + dir.file("a.Bak") + " is taken");
  ASSERT_EQ(::unlink(dir.file("a.Bak").c_str()), 0);

  // The file itself linked to the backup name, as a fix ended before its
  // rename leaves it: its bytes are the backup's already.
  ASSERT_EQ(::link(dir.file("A.FMS").c_str(), dir.file("A.BAK").c_str()), 0);
  EXPECT_EQ(plan_rewrite(a).refused, "");
  ASSERT_EQ(::unlink(dir.file("A.BAK").c_str()), 0);

  // Another file renamed over the name since it was read.
  write_file(dir.file("B.FMS"), "b\r\n");
  ASSERT_EQ(::rename(dir.file("B.FMS").c_str(), dir.file("A.FMS").c_str()), 0);
  EXPECT_EQ(plan_rewrite(a).refused, "it is not the regular file that was read");
}

TEST(RewriteFile, NewBytesUnderTheNameOldFileAsTheBackup) {
  ScratchDir dir;
  const std::string path = dir.file("F.FMS");
  write_file(path, "old\n");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  const struct timespec t[2] = {{730000000, 0}, {730000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
  const ReadFile f = read_for_fix(path);
  const RewritePlan plan = plan_rewrite(f);
  ASSERT_EQ(plan.refused, "");
  const RewriteResult r = rewrite_file(f, plan, "new\r\n");
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.refused, "");
  EXPECT_EQ(r.sync_error, 0);
  EXPECT_EQ(read_file(path), "new\r\n");
  struct stat now, bak;
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  ASSERT_EQ(::stat(dir.file("F.BAK").c_str(), &bak), 0);
  EXPECT_EQ(now.st_mode & 07777, 0604u);
  EXPECT_EQ(bak.st_ino, f.st.st_ino);
  EXPECT_EQ(bak.st_mtim.tv_sec, 730000000);
  EXPECT_EQ(read_file(dir.file("F.BAK")), "old\n");
  EXPECT_EQ(test::list_dir(dir.path()), (std::vector<std::string>{"F.BAK", "F.FMS"}));
}

TEST(RewriteFile, FileChangedSinceItWasReadIsLeftAlone) {
  ScratchDir dir;
  const std::string path = dir.file("F.FMS");
  write_file(path, "old\n");
  const struct timespec t[2] = {{730000000, 0}, {730000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
  const ReadFile f = read_for_fix(path);
  const RewritePlan plan = plan_rewrite(f);
  write_file(path, "edited meanwhile\n");  // same inode, new size and time
  const RewriteResult r = rewrite_file(f, plan, "new\r\n");
  EXPECT_FALSE(r.done);
  EXPECT_EQ(r.refused, "it changed while it was being repaired");
  EXPECT_EQ(read_file(path), "edited meanwhile\n");
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"F.FMS"});
}

TEST(RewriteFile, UnwritableDirectoryFailsWithTheFileNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in any directory";
  ScratchDir dir;
  const std::string sub = dir.file("ro");
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  write_file(sub + "/F.FMS", "old\n");
  const ReadFile f = read_for_fix(sub + "/F.FMS");
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  EXPECT_EQ(plan_rewrite(f).refused, "its directory " + sub + " is not writable");
  RewritePlan plan = plan_rewrite(f);
  plan.refused.clear();
  try {
    rewrite_file(f, plan, "new\r\n");
    ADD_FAILURE() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to write FMS file");
    EXPECT_EQ(e.argument, sub + "/F.FMS");
    EXPECT_EQ(e.err, EACCES);
  }
  ASSERT_EQ(::chmod(sub.c_str(), 0755), 0);
  EXPECT_EQ(read_file(sub + "/F.FMS"), "old\n");
}

}  // namespace
}  // namespace qx
