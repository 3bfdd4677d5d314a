// Copies out of a mapped file: the file's bytes, a failed copy (not a
// signal) from a file cut short since it was mapped, again and again, and
// no mapping without the guard, whose handler goes when it goes.
#include "textfile/file_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/support.h"
#include "textfile/fd.h"

namespace qx {
namespace {

std::string bytes_of(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

TEST(FileMap, CopiesTheFileOnlyUnderTheGuard) {
  test::ScratchDir dir;
  const std::string path = dir.file("F"), bytes = bytes_of(10000);
  test::write_file(path, bytes);
  Fd fd(::open(path.c_str(), O_RDONLY));
  ASSERT_GE(fd.fd, 0);
  EXPECT_EQ(FileMap(fd.fd).size(), 0);  // no guard: read it
  MappedReadGuard guard;
  FileMap map(fd.fd);
  ASSERT_EQ(map.size(), 10000);
  std::string got(3000, '\0');
  ASSERT_TRUE(map.copy(got.data(), 5000, got.size()));
  EXPECT_EQ(got, bytes.substr(5000, 3000));
  test::write_file(dir.file("E"), "");
  Fd empty(::open(dir.file("E").c_str(), O_RDONLY));
  EXPECT_EQ(FileMap(empty.fd).size(), 0);
}

TEST(FileMap, ACopyPastTheEndOfAFileCutShortFailsEveryTime) {
  test::ScratchDir dir;
  const std::string path = dir.file("F");
  test::write_file(path, bytes_of(5 * 4096));
  Fd fd(::open(path.c_str(), O_RDONLY));
  MappedReadGuard guard;
  FileMap map(fd.fd);
  ASSERT_EQ(map.size(), 5 * 4096);
  ASSERT_EQ(::truncate(path.c_str(), 100), 0);
  char got[200];
  for (std::int64_t at : {3 * 4096, 4096 - 50, 4 * 4096 + 10, 2 * 4096})
    EXPECT_FALSE(map.copy(got, at, sizeof got)) << at;
  // What is left of the file still copies: its bytes, then zero bytes to
  // the end of its page.
  ASSERT_TRUE(map.copy(got, 0, sizeof got));
  EXPECT_EQ(std::string(got, 100), bytes_of(100));
  EXPECT_EQ(std::string(got + 100, 100), std::string(100, '\0'));
}

// A SIGBUS of any access but a copy is handled as before: here it ends the
// process (or the sanitizer's handler does).
TEST(FileMap, AnAccessOutsideACopyStillFaults) {
  test::ScratchDir dir;
  const std::string path = dir.file("F");
  test::write_file(path, bytes_of(3 * 4096));
  EXPECT_EXIT(
      {
        MappedReadGuard guard;
        int fd = ::open(path.c_str(), O_RDONLY);
        void* p = ::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED || ::truncate(path.c_str(), 0) != 0) ::_exit(3);
        volatile char c = static_cast<const char*>(p)[5000];
        (void)c;
        ::_exit(0);
      },
      [](int status) {
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
               (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3);
      },
      "");
}

void marker(int) {}

TEST(FileMap, TheGuardPutsBackTheActionItReplaced) {
  struct sigaction mine = {}, old = {}, now = {};
  mine.sa_handler = marker;
  ASSERT_EQ(::sigaction(SIGBUS, &mine, &old), 0);
  {
    MappedReadGuard guard;
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, marker);
  }
  ASSERT_EQ(::sigaction(SIGBUS, &old, &now), 0);
  EXPECT_EQ(now.sa_handler, marker);
}

}  // namespace
}  // namespace qx
