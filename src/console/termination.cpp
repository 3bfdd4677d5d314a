// The terminating-signal handler and the little state it reads.
#include "console/termination.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace qx {
namespace {

constexpr int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the handler. The new files' paths are written with the signals
// held back; the previous actions before the handler that reads them is
// installed (and the guard puts them back from here). One slot for each
// output a run can write at once: the list and the renditions beside it.
// The flags are lock-free atomics, which a handler may read; the mutex is
// for the threads that note and forget files (outputs are committed on
// threads of their own), never taken by the handler.
constexpr int kNewFiles = 8;
char g_new_paths[kNewFiles][4096];
std::atomic<int> g_new_noted[kNewFiles];  // 1: a file, 2: a directory of files
std::mutex g_new_mu;
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t g_child = 0;
struct sigaction g_previous[4];

// How long the archiver's process group gets to end after the signal
// before what is left of it is killed: enough for an archiver to remove its
// own half-written archive, never a hang. A program it left running that
// ignores the signal (a non-interactive shell starts background programs
// with SIGINT and SIGQUIT ignored) is part of the run and goes too.
constexpr int kGraceSteps = 200;
constexpr long kStepNs = 10'000'000;  // 10 ms: 2 s in all

void pause_a_step() {
  timespec step{0, kStepNs};
  ::nanosleep(&step, nullptr);
}

// Removes a directory that holds files only: each of its entries, then the
// directory. Raw getdents64, as opendir may allocate.
void remove_flat_directory(const char* path) {
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buf[4096];
  for (long n; (n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
    for (long at = 0; at < n;) {
      // struct linux_dirent64: d_ino (8), d_off (8), d_reclen (2), d_type (1), d_name.
      unsigned short reclen;
      std::memcpy(&reclen, buf + at + 16, sizeof reclen);
      const char* name = buf + at + 19;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
      at += reclen;
    }
  }
  ::close(fd);
  ::rmdir(path);
}

int slot_of(int sig) {
  for (int i = 0; i < 4; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

void on_terminating_signal(int sig) {
  int saved = errno;
  pid_t child = g_child;
  if (child > 0) end_process_group(child, sig);
  for (int k = 0; k < kNewFiles; ++k) {
    const int noted = g_new_noted[k].load(std::memory_order_acquire);
    if (noted == 1) ::unlink(g_new_paths[k]);
    if (noted == 2) remove_flat_directory(g_new_paths[k]);
  }
  int i = slot_of(sig);
  void (*previous)(int) = i >= 0 ? g_previous[i].sa_handler : SIG_DFL;
  if (previous != SIG_DFL && previous != SIG_IGN && !(g_previous[i].sa_flags & SA_SIGINFO)) {
    previous(sig);  // the terminal's restore, which ends the program the same way
  } else {
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered, with its default action, once this returns
  }
  errno = saved;
}

sigset_t terminating_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

TerminationGuard::TerminationGuard() {
  for (int i = 0; i < 4; ++i) {
    if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa = {};
    sa.sa_handler = on_terminating_signal;
    sa.sa_mask = terminating_set();  // one cleanup at a time
    installed_[i] = ::sigaction(kSignals[i], &sa, nullptr) == 0;
  }
}

TerminationGuard::~TerminationGuard() {
  for (int i = 0; i < 4; ++i)
    if (installed_[i]) ::sigaction(kSignals[i], &g_previous[i], nullptr);
}

TerminationHeld::TerminationHeld() {
  sigset_t set = terminating_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

TerminationHeld::~TerminationHeld() {
  ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void end_process_group(pid_t child, int sig) {
  ::kill(-child, sig);
  int steps = 0;
  bool reaped = false;
  for (; steps < kGraceSteps && !reaped; ++steps) {
    pid_t r = ::waitpid(child, nullptr, WNOHANG);
    reaped = r == child || (r < 0 && errno != EINTR);
    if (!reaped) pause_a_step();
  }
  // The rest of the group, if any, within what is left of the grace.
  for (; steps < kGraceSteps && ::kill(-child, 0) == 0; ++steps) pause_a_step();
  ::kill(-child, SIGKILL);
  while (!reaped && ::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

namespace {

bool note_new(const char* path, int kind) {
  std::size_t n = std::strlen(path);
  if (n >= sizeof g_new_paths[0]) return false;
  TerminationHeld held;
  std::lock_guard lock(g_new_mu);
  for (int k = 0; k < kNewFiles; ++k) {
    if (g_new_noted[k].load(std::memory_order_relaxed)) continue;
    std::memcpy(g_new_paths[k], path, n + 1);
    g_new_noted[k].store(kind, std::memory_order_release);
    return true;
  }
  return false;
}

}  // namespace

bool note_new_list(const char* path) {
  return note_new(path, 1);
}

bool note_new_directory(const char* path) {
  return note_new(path, 2);
}

void forget_new_list(const char* path) {
  TerminationHeld held;
  std::lock_guard lock(g_new_mu);
  for (int k = 0; k < kNewFiles; ++k) {
    if (g_new_noted[k].load(std::memory_order_relaxed) && std::strcmp(g_new_paths[k], path) == 0)
      g_new_noted[k].store(0, std::memory_order_release);
  }
}

void note_child(pid_t pid) {
  g_child = pid;
}

void forget_child() {
  g_child = 0;
}

}  // namespace qx
