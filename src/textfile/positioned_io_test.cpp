// Whole positioned writes land where they are aimed, reads stop only at the
// end of the file, and a bad descriptor is an error, not a short count.
#include "textfile/positioned_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/support.h"

namespace qx {
namespace {

TEST(PositionedIo, WritesAtTheirOffsetsAndReadsUpToTheEnd) {
  test::ScratchDir dir;
  const int fd = test::create_for_writing(dir.file("f"));
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_all_at(fd, "world", 5, 6));
  ASSERT_TRUE(write_all_at(fd, "hello ", 6, 0));
  ::close(fd);
  EXPECT_EQ(test::read_file(dir.file("f")), "hello world");

  const int in = ::open(dir.file("f").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  char buf[32] = {};
  EXPECT_EQ(read_up_to_at(in, buf, 5, 6), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(read_up_to_at(in, buf, sizeof buf, 3), 8);  // the end comes first
  EXPECT_EQ(std::string(buf, 8), "lo world");
  EXPECT_EQ(read_up_to_at(in, buf, sizeof buf, 11), 0);
  ::close(in);

  errno = 0;
  EXPECT_EQ(read_up_to_at(-1, buf, 1, 0), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_FALSE(write_all_at(-1, "x", 1, 0));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace qx
