// The SIGBUS that reading a held FMS file may meet: one inside a copy out
// of the map (a file cut short since) is a failed read, every time; any
// other, a fault elsewhere or a signal sent while a copy runs, ends the
// process as SIGBUS would have without the handler. Each runs in a child.
#include "quilldex/scan/fms_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

// Exit statuses of a child whose SIGBUS was wrongly taken for a failed read,
// or never came.
constexpr int kReadFailed = 3;
constexpr int kNoSignal = 4;

// The child ended by SIGBUS. Under the sanitizers their own report of it
// ends the process instead, with a status of theirs.
bool ended_by_bus_error(int status) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return !(WIFEXITED(status) &&
           (WEXITSTATUS(status) == kReadFailed || WEXITSTATUS(status) == kNoSignal));
#else
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
#endif
}

struct FmsMapTest : ::testing::Test {
  test::ScratchDir dir;
  std::string path = dir.file("F.FMS");
  std::shared_ptr<const FmsMap> open_map(std::size_t bytes) {
    test::write_file(path, std::string(bytes, 'x'));
    int err = 0;
    bool opened = false;
    auto m = FmsMap::open(path, err, opened);
    EXPECT_TRUE(m) << err;
    return m;
  }
};

// Bytes cut away since the file was mapped: each copy of them fails, and
// the next works, again and again on the same thread. In a child, as
// ThreadSanitizer takes a second fault on a thread after a jump out of a
// handler for one of its own: there the child copies once.
TEST_F(FmsMapTest, CopyOfBytesCutAwayIsAFailedRead) {
#if defined(__SANITIZE_THREAD__)
  constexpr int kFaults = 1;
#else
  constexpr int kFaults = 3;
#endif
  EXPECT_EXIT(
      {
        auto m = open_map(3 * 4096);
        if (::truncate(path.c_str(), 10) != 0) std::_Exit(1);
        char buf[4096];
        for (int i = 0; i < kFaults; ++i) {
          int err = -1;
          if (m->read_at(8192, buf, sizeof buf, err) != -1 || err != 0) std::_Exit(kNoSignal);
          if (m->read_at(0, buf, 10, err) != 10) std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A fault of the program's own outside any copy: the handler leaves it.
TEST_F(FmsMapTest, FaultOutsideACopyEndsTheProcess) {
  EXPECT_EXIT(
      {
        auto m = open_map(4096);
        const int fd = ::open(path.c_str(), O_RDONLY);
        void* p = ::mmap(nullptr, 2 * 4096, PROT_READ, MAP_SHARED, fd, 0);
        if (fd < 0 || p == MAP_FAILED || ::truncate(path.c_str(), 0) != 0) std::_Exit(1);
        volatile char c = static_cast<const char*>(p)[4096 + 1];  // past the file's end
        (void)c;
        std::_Exit(kNoSignal);
      },
      ended_by_bus_error, "");
}

// A SIGBUS sent to a thread while it copies out of a map is no fault of the
// copy: never a failed read.
TEST_F(FmsMapTest, SignalSentDuringACopyIsNoFailedRead) {
  EXPECT_EXIT(
      {
        constexpr std::size_t kBytes = 16 << 20;  // a copy long enough to be inside it
        auto m = open_map(kBytes);
        std::atomic<bool> copying{false};
        std::thread copier([&] {
          std::vector<char> buf(kBytes);
          for (int i = 0; i < 2000; ++i) {
            int err = 0;
            copying = true;
            if (m->read_at(0, buf.data(), kBytes, err) < 0) std::_Exit(kReadFailed);
          }
          std::_Exit(kNoSignal);
        });
        while (!copying) std::this_thread::yield();
        ::pthread_kill(copier.native_handle(), SIGBUS);
        copier.join();
      },
      ended_by_bus_error, "");
}

}  // namespace
}  // namespace qx
