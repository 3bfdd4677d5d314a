// Running a shell command with its console output captured: the child's
// standard output and standard error are one pseudo-terminal, so it sees a
// console of the given size, and every chunk it writes is handed on in the
// order written, while it runs. Standard input is /dev/null. The child has
// a process group of its own, to which a terminating signal of the program
// is passed (termination.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qx {

struct CaptureLimits {
  // Once the child has exited, output still arriving (from a program it
  // left running on the terminal) is read until none has come for idle_ms,
  // and for at most drain_ms in all.
  int idle_ms = 100;
  int drain_ms = 1000;
  // The child may run this long (0: without limit); then its process group
  // is ended as a terminating signal ends it (end_process_group, SIGTERM).
  long long time_limit_ms = 0;
};

struct CaptureResult {
  bool started = false;    // false: no terminal or no shell could be had
  int error = 0;           // then the errno of what failed
  bool timed_out = false;  // the time limit ended the child's group
  int wait_status = 0;     // as waitpid reports it, once the child is reaped
};

// Runs /bin/sh -c command on a pseudo-terminal of rows x cols and waits for
// it, at most for the time limit. The terminal turns each line feed into CR LF, as a DOS program's
// text output does; every other byte passes unchanged.
CaptureResult run_captured(const std::string& command, int rows, int cols,
                           const std::function<void(std::string_view)>& sink,
                           const CaptureLimits& limits = {});

}  // namespace qx
