// The child process on a pseudo-terminal, its output read as it arrives.
#include "console/child_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "console/termination.h"
#include "textfile/fd.h"

extern char** environ;

namespace qx {
namespace {

using Clock = std::chrono::steady_clock;

void set_cloexec(int fd) {
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// The terminal the child writes to: the window's size, and output
// processing that only turns LF into CR LF.
bool open_terminal(int rows, int cols, Fd& master, Fd& slave) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (::openpty(&master.fd, &slave.fd, nullptr, nullptr, &ws) != 0) return false;
  set_cloexec(master.fd);
  set_cloexec(slave.fd);
  termios t;
  if (::tcgetattr(slave.fd, &t) == 0) {
    t.c_oflag = OPOST | ONLCR;
    ::tcsetattr(slave.fd, TCSANOW, &t);
  }
  return true;
}

// Starts /bin/sh -c command with standard output and error on the slave,
// standard input /dev/null, in a process group of its own, which the
// program's terminating signals are passed to (termination.h). The run
// never waits for input, and a child of a background group that read the
// terminal would be stopped, holding the run. Signals go back to their
// default actions in the child; the program's own descriptors other than
// 0-2 are close-on-exec or are the child's business. Returns 0 or the
// error number of the failure.
int spawn_shell(const std::string& command, int slave, pid_t& pid) {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&fa);
  ::posix_spawnattr_init(&attr);
  ::posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&fa, slave, 1);
  ::posix_spawn_file_actions_adddup2(&fa, slave, 2);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setpgroup(&attr, 0);
  ::posix_spawnattr_setflags(
      &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  char sh[] = "/bin/sh", dash_c[] = "-c";
  std::string cmd = command;
  char* argv[] = {sh, dash_c, cmd.data(), nullptr};
  int rc = ::posix_spawn(&pid, sh, &fa, &attr, argv, environ);
  ::posix_spawn_file_actions_destroy(&fa);
  ::posix_spawnattr_destroy(&attr);
  return rc;
}

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

CaptureResult run_captured(const std::string& command, int rows, int cols,
                           const std::function<void(std::string_view)>& sink,
                           const CaptureLimits& limits) {
  CaptureResult result;
  Fd master, slave;
  if (!open_terminal(rows, cols, master, slave)) {
    result.error = errno;
    return result;
  }
  pid_t pid = -1;
  {
    TerminationHeld held;  // the child and the note of it come together
    result.error = spawn_shell(command, slave.fd, pid);
    if (result.error != 0) return result;
    note_child(pid);
  }
  result.started = true;
  const Clock::time_point start = Clock::now();
  // Only the child holds the slave now, so the master reports end of
  // output (EIO) once the child and whatever it started have closed it.
  slave.close();

  bool exited = false;
  bool output_ended = false;  // the terminal has no writer any more
  Clock::time_point exit_time, last_data;
  char buf[4096];
  for (;;) {
    int timeout = 50;  // how often a running child is checked on
    if (exited) {
      long long idle_left = limits.idle_ms - ms_since(last_data);
      long long drain_left = limits.drain_ms - ms_since(exit_time);
      timeout = static_cast<int>(std::max(0LL, std::min(idle_left, drain_left)));
    }
    // Once the output has ended, a child still running is only waited for.
    pollfd p{output_ended ? -1 : master.fd, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout);
    if (ready > 0) {
      ssize_t n = ::read(master.fd, buf, sizeof buf);
      if (n > 0) {
        sink(std::string_view(buf, static_cast<std::size_t>(n)));
        last_data = Clock::now();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        output_ended = true;  // EIO: no process has the terminal open any more
      }
    } else if (ready < 0 && errno != EINTR) {
      output_ended = true;
    }
    if (!exited && limits.time_limit_ms > 0 && ms_since(start) >= limits.time_limit_ms) {
      // Held back meanwhile, a terminating signal finds no child to end.
      TerminationHeld held;
      end_process_group(pid, SIGTERM);
      forget_child();
      exited = result.timed_out = true;
      exit_time = last_data = Clock::now();
    }
    if (!exited) {
      int st = 0;
      pid_t r = ::waitpid(pid, &st, WNOHANG);
      while (r < 0 && errno == EINTR) r = ::waitpid(pid, &st, WNOHANG);
      if (r == pid || r < 0) {
        forget_child();
        exited = true;
        result.wait_status = st;
        exit_time = last_data = Clock::now();
      }
    }
    if (exited && output_ended) break;
    if (exited && (ms_since(exit_time) >= limits.drain_ms ||
                   (ready == 0 && ms_since(last_data) >= limits.idle_ms))) {
      break;
    }
  }
  return result;
}

}  // namespace qx
