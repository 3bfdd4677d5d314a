// The lock on the working directory: a second holder is refused at once,
// naming the directory, and the lock is free again once the holder is gone.
#include "quilldex/dir_lock.h"

#include <gtest/gtest.h>

#include <optional>

#include "quilldex/fatal_error.h"
#include "support/workdir.h"

namespace qx {
namespace {

TEST(DirLock, SecondLockInTheSameDirectoryIsRefusedUntilTheFirstGoes) {
  test::InScratchDir wd;
  std::optional<DirLock> first;
  first.emplace();
  try {
    DirLock second;
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to lock working directory");
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(e.argument, buf);
    EXPECT_EQ(e.err, EWOULDBLOCK);
  }
  first.reset();
  DirLock again;  // free once the first holder is gone
}

}  // namespace
}  // namespace qx
