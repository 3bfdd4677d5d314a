// Mapped positioned reads, and the SIGBUS handler that makes a copy from a
// file cut short a failed copy.
#include "textfile/file_map.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace qx {
namespace {

std::atomic<bool> g_installed{false};
struct sigaction g_previous;
// Where this thread's copy in progress goes on when a page of it is gone.
thread_local sigjmp_buf* t_copy = nullptr;

void on_bus(int, siginfo_t*, void*) {
  if (sigjmp_buf* env = t_copy) {
    t_copy = nullptr;
    siglongjmp(*env, 1);
  }
  // Not a copy: the access is made again, and handled as it was before.
  ::sigaction(SIGBUS, &g_previous, nullptr);
}

}  // namespace

MappedReadGuard::MappedReadGuard() {
  if (g_installed.load()) return;  // one at a time
  struct sigaction sa = {};
  sa.sa_sigaction = on_bus;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  installed_ = ::sigaction(SIGBUS, &sa, &g_previous) == 0;
  g_installed.store(installed_);
}

MappedReadGuard::~MappedReadGuard() {
  if (!installed_) return;
  g_installed.store(false);
  ::sigaction(SIGBUS, &g_previous, nullptr);
}

FileMap::FileMap(int fd) {
  struct stat st;
  if (!g_installed.load() || ::fstat(fd, &st) != 0 || st.st_size <= 0) return;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > SIZE_MAX) return;
  void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return;
  // Entries are read in the order of the files but far apart.
  ::madvise(p, static_cast<std::size_t>(size), MADV_RANDOM);
  data_ = static_cast<const char*>(p);
  size_ = static_cast<std::size_t>(size);
}

FileMap::~FileMap() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

FileMap::FileMap(FileMap&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileMap& FileMap::operator=(FileMap&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool FileMap::copy(char* dst, std::int64_t offset, std::size_t n) const {
  sigjmp_buf env;
  if (sigsetjmp(env, 0) != 0) {
    // The handler jumped back here with SIGBUS still blocked, as it is
    // while handled: unblocked, the next copy can fail the same way. Only
    // a failed copy pays for this system call.
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    return false;
  }
  t_copy = &env;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, data_ + offset, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_copy = nullptr;
  return true;
}

}  // namespace qx
