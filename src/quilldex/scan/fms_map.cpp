// Mapping an FMS file, and copying out of the map with the fault that a
// file cut short or a failing disk gives inside the copy turned into a
// failed read; every other SIGBUS is left as it was.
#include "quilldex/scan/fms_map.h"

#include <pthread.h>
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
#include <type_traits>

#include "textfile/fd.h"
#include "textfile/positioned_io.h"
#include "textfile/read_helpers.h"

namespace qx {
namespace {

// The copies out of maps in progress, one slot per thread that copies. A
// fault handler can only find them in memory every thread sees, and may
// read nothing there but lock-free atomics (no thread_local, no locks), so
// this table is the process's one piece of shared mutable state: a thread
// claims a slot on its first copy and gives it back when it ends.
static_assert(std::is_integral_v<pthread_t>, "threads are compared as numbers in the handler");
struct alignas(64) CopySlot {
  std::atomic<bool> used{false};
  std::atomic<pthread_t> owner{};
  std::atomic<const char*> from{nullptr}, to{nullptr};  // the bytes being copied
  std::atomic<sigjmp_buf*> jump{nullptr};               // null between copies
};
static_assert(std::atomic<pthread_t>::is_always_lock_free &&
              std::atomic<const char*>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);
constexpr std::size_t kCopySlots = 256;
CopySlot g_slots[kCopySlots];
// What SIGBUS did before the handler came: set once, before it is installed.
struct sigaction g_before {};

// A thread's slot, claimed on its first copy, given back when it ends.
class SlotLease {
 public:
  SlotLease() = default;
  SlotLease(const SlotLease&) = delete;
  SlotLease& operator=(const SlotLease&) = delete;
  ~SlotLease() {
    if (slot_) slot_->used.store(false, std::memory_order_release);
  }
  // Null only when every slot is taken.
  CopySlot* slot() {
    if (slot_) return slot_;
    for (CopySlot& s : g_slots) {
      bool free = false;
      if (s.used.compare_exchange_strong(free, true, std::memory_order_acq_rel)) {
        s.owner.store(::pthread_self(), std::memory_order_release);
        return slot_ = &s;
      }
    }
    return nullptr;
  }

 private:
  CopySlot* slot_ = nullptr;
};
thread_local SlotLease t_lease;  // read by the copying thread only, never in the handler

// A fault inside the bytes this thread is copying out of a map jumps back
// into that copy, which fails. Any other SIGBUS (a fault elsewhere, or one
// sent by a process) gets what it would have had without this handler: the
// action before it is put back and the signal comes again, as the faulting
// instruction runs again or as it is raised here.
void on_bus_error(int sig, siginfo_t* info, void*) {
  if (info->si_code > 0) {  // a fault, whose si_addr is the address
    const auto* at = static_cast<const char*>(info->si_addr);
    const pthread_t self = ::pthread_self();
    for (CopySlot& s : g_slots) {
      if (!s.used.load(std::memory_order_acquire) ||
          s.owner.load(std::memory_order_acquire) != self)
        continue;
      sigjmp_buf* jump = s.jump.load(std::memory_order_relaxed);
      if (jump && at >= s.from.load(std::memory_order_relaxed) &&
          at < s.to.load(std::memory_order_relaxed))
        siglongjmp(*jump, 1);
      break;
    }
  }
  ::sigaction(sig, &g_before, nullptr);
  if (info->si_code <= 0) ::raise(sig);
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
    ::sigaction(SIGBUS, &sa, &g_before);
  });
}

// The copy as a positioned read, for a thread that found no slot free.
std::int64_t read_by_call(int fd, std::int64_t offset, char* dst, std::size_t n, int& err) {
  const ssize_t got = read_up_to_at(fd, dst, n, offset);
  if (got < 0) {
    err = errno;
    return -1;
  }
  if (static_cast<std::size_t>(got) < n) {
    err = 0;  // cut short since it was opened
    return -1;
  }
  return got;
}

// Copies n bytes at from into dst, the copy marked in the thread's slot:
// false when a fault inside them jumped back out of it. Nothing lives in
// this frame across the jump but what was set before it and stays so.
[[gnu::noinline]] bool copy_in_slot(CopySlot& slot, char* dst, const char* from, std::size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    slot.jump.store(nullptr, std::memory_order_relaxed);
    return false;
  }
  slot.from.store(from, std::memory_order_relaxed);
  slot.to.store(from + n, std::memory_order_relaxed);
  // The handler runs on this thread: the fences keep the stores before the
  // copy and its end after it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.jump.store(&jump, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.jump.store(nullptr, std::memory_order_relaxed);
  return true;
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
  CopySlot* slot = t_lease.slot();
  if (!slot) return read_by_call(fd_, offset, dst, k, err);
  if (copy_in_slot(*slot, dst, data_ + offset, k)) return static_cast<std::int64_t>(k);
  // The file no longer holds these bytes, or the disk failed.
  struct stat st;
  if (::fstat(fd_, &st) != 0)
    err = errno;
  else
    err = st.st_size < offset + static_cast<std::int64_t>(k) ? 0 : EIO;
  return -1;
}

}  // namespace qx
