// The background syncs of the list: a sync that fails is reported by
// finish (a pipe cannot be synced), and syncs of a file that can be synced
// report nothing, however many are asked for.
#include "quilldex/list/sync_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/workdir.h"

namespace qx {
namespace {

TEST(SyncAhead, ReportsTheFirstSyncThatFailed) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  {
    SyncAhead synced(p[1]);
    synced.request();
    EXPECT_EQ(synced.finish(), EINVAL);
    EXPECT_EQ(synced.finish(), EINVAL);  // and again, once stopped
  }
  {
    SyncAhead synced(p[1]);  // nothing asked: nothing failed
    EXPECT_EQ(synced.finish(), 0);
  }
  ::close(p[0]);
  ::close(p[1]);
}

TEST(SyncAhead, SyncsOfAFileReportNothing) {
  test::ScratchDir dir;
  const std::string path = dir.file("LIST.TXT");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    SyncAhead synced(fd);
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(::write(fd, "line\n", 5), 5);
      synced.request();
    }
    EXPECT_EQ(synced.finish(), 0);
  }
  ::close(fd);
  EXPECT_EQ(test::read_file(path).size(), 250u);
}

}  // namespace
}  // namespace qx
