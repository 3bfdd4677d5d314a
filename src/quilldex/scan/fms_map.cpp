// Mapping an FMS file, and copying out of the map with the one fault that
// a file cut short gives turned into a failed read.
#include "quilldex/scan/fms_map.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "textfile/fd.h"
#include "textfile/read_helpers.h"

namespace qx {
namespace {

// The copy this thread is making out of a map, if any: where a fault in it
// jumps back to.
thread_local sigjmp_buf* t_copying = nullptr;

void on_bus_error(int sig, siginfo_t*, void*) {
  if (sigjmp_buf* jump = t_copying) siglongjmp(*jump, 1);
  // A fault of anything else: what it would have been without this handler.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Installed once, on the thread that resolves the chain, before any map
// exists.
void catch_bus_errors() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // a jump out leaves the mask as it was
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, nullptr);
  });
}

}  // namespace

std::shared_ptr<const FmsMap> FmsMap::open(std::string_view dos_path, int& err, bool& opened) {
  Fd f(open_existing_for_reading(dos_path, FileKind::kRegular));
  opened = f.fd >= 0;
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
    err = errno;
    return nullptr;
  }
  if (st.st_size == 0) {
    // Empty, or a file that tells no size (as in /proc): it must read as
    // empty, for no map can hold what it would give.
    char c;
    const ssize_t n = ::read(f.fd, &c, 1);
    if (n != 0) {
      err = n < 0 ? errno : EINVAL;
      return nullptr;
    }
  }
  catch_bus_errors();
  const char* data = nullptr;
  if (st.st_size > 0) {
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, f.fd, 0);
    if (p == MAP_FAILED) {
      err = errno;
      return nullptr;
    }
    data = static_cast<const char*>(p);
  }
  std::shared_ptr<FmsMap> m(new FmsMap(f.fd, data, st.st_size));
  f.fd = -1;
  char bom[3];
  int bom_err = 0;
  if (m->read_at(0, bom, 3, bom_err) == 3 && std::memcmp(bom, "\xEF\xBB\xBF", 3) == 0)
    m->text_start_ = 3;
  return m;
}

FmsMap::~FmsMap() {
  if (data_) ::munmap(const_cast<char*>(data_), static_cast<std::size_t>(size_));
  ::close(fd_);
}

std::int64_t FmsMap::read_at(std::int64_t offset, char* dst, std::size_t n, int& err) const {
  if (offset < 0 || offset >= size_) return 0;
  const std::size_t k = static_cast<std::size_t>(
      std::min<std::int64_t>(size_ - offset, static_cast<std::int64_t>(n)));
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {  // the file no longer holds these bytes, or the disk failed
    t_copying = nullptr;
    struct stat st;
    if (::fstat(fd_, &st) != 0)
      err = errno;
    else
      err = st.st_size < offset + static_cast<std::int64_t>(k) ? 0 : EIO;
    return -1;
  }
  t_copying = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, data_ + offset, k);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_copying = nullptr;
  return static_cast<std::int64_t>(k);
}

}  // namespace qx
