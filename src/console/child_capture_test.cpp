// The child on a pseudo-terminal: order, bytes, size, exit and reaping.
#include "console/child_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/support.h"

namespace qx {
namespace {

struct Captured {
  CaptureResult result;
  std::string out;
  int chunks = 0;
  long ms = 0;
};

Captured capture(const std::string& command, int rows = 6, int cols = 74,
                 CaptureLimits limits = {}) {
  Captured c;
  auto t0 = std::chrono::steady_clock::now();
  c.result = run_captured(
      command, rows, cols,
      [&](std::string_view bytes) {
        c.out.append(bytes);
        ++c.chunks;
      },
      limits);
  c.ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  return c;
}

// The first line of out that is a number: the pid a command echoed.
pid_t echoed_pid(const std::string& out) {
  std::size_t i = 0;
  while (i < out.size()) {
    std::size_t end = out.find("\r\n", i);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(i, end - i);
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      return static_cast<pid_t>(std::stol(line));
    }
    i = end + 2;
  }
  return -1;
}

// No child of ours is left unreaped.
void expect_no_children() {
  int st = 0;
  errno = 0;
  EXPECT_EQ(::waitpid(-1, &st, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunCaptured, StdoutAndStderrArriveAsOneStreamInOrder) {
  Captured c =
      capture("for i in 1 2 3 4 5; do printf \"o$i \"; printf \"e$i \" >&2; done; printf end >&2");
  EXPECT_TRUE(c.result.started);
  EXPECT_EQ(c.out, "o1 e1 o2 e2 o3 e3 o4 e4 o5 e5 end");
  expect_no_children();
}

TEST(RunCaptured, LineFeedsBecomeCrLfAndOtherBytesPassUnchanged) {
  Captured c = capture("printf 'a\\nb\\tc\\bd\\re\\033[1m\\001\\377'");
  EXPECT_EQ(c.out, "a\r\nb\tc\bd\re\033[1m\001\377");
}

TEST(RunCaptured, ChildSeesATerminalOfTheWindowsSize) {
  Captured c = capture("[ -t 1 ] && [ -t 2 ] && echo tty; stty size <&1", 6, 74);
  EXPECT_EQ(c.out, "tty\r\n6 74\r\n");
}

// The child never reads the program's input (the run never waits for it),
// even when input is waiting, and leads a process group of its own, which
// the program's terminating signals are passed to.
TEST(RunCaptured, StandardInputIsNullAndTheProcessGroupItsOwn) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::dup2(in[0], 0);
  ::close(in[0]);
  ASSERT_EQ(::write(in[1], "hello\n", 6), 6);
  ::close(in[1]);
  Captured c = capture(
      "read line; echo \"got [$line]\"; read -r pid comm state ppid pgrp rest < /proc/$$/stat; "
      "[ \"$pgrp\" = \"$$\" ] && echo leads its group");
  char rest[8] = {};
  ssize_t n = ::read(0, rest, sizeof rest);
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_EQ(c.out, "got []\r\nleads its group\r\n");
  EXPECT_EQ(std::string(rest, n > 0 ? static_cast<std::size_t>(n) : 0), "hello\n");
}

TEST(RunCaptured, ReportsTheExitStatus) {
  Captured c = capture("echo bye; exit 3");
  ASSERT_TRUE(WIFEXITED(c.result.wait_status));
  EXPECT_EQ(WEXITSTATUS(c.result.wait_status), 3);
  EXPECT_EQ(c.out, "bye\r\n");
  expect_no_children();
}

TEST(RunCaptured, ChildKilledByASignalIsReaped) {
  Captured c = capture("echo before; kill -KILL $$; echo after");
  EXPECT_TRUE(c.result.started);
  ASSERT_TRUE(WIFSIGNALED(c.result.wait_status));
  EXPECT_EQ(WTERMSIG(c.result.wait_status), SIGKILL);
  EXPECT_EQ(c.out, "before\r\n");
  expect_no_children();
}

TEST(RunCaptured, EveryByteOfLargeOutputArrives) {
  Captured c = capture("head -c 300000 /dev/zero | tr '\\000' a");
  EXPECT_EQ(c.out, std::string(300000, 'a'));
  EXPECT_GT(c.chunks, 1);  // read as it arrives, not at the end in one piece
}

TEST(RunCaptured, OutputComesWhileTheChildRuns) {
  // The first line is handed on long before the child ends.
  auto t0 = std::chrono::steady_clock::now();
  long first_ms = -1;
  run_captured("echo first; sleep 1; echo second", 6, 74, [&](std::string_view) {
    if (first_ms < 0) {
      first_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - t0)
                     .count();
    }
  });
  EXPECT_GE(first_ms, 0);
  EXPECT_LT(first_ms, 700);
}

TEST(RunCaptured, GrandchildOutputIsReadUntilItClosesTheTerminal) {
  // The shell ends at once; its background job writes a little later and
  // then exits, which ends the output well before the idle limit.
  CaptureLimits limits;
  limits.idle_ms = 5000;
  limits.drain_ms = 10000;
  Captured c = capture("(sleep 0.3; echo late) & echo early", 6, 74, limits);
  EXPECT_EQ(c.out, "early\r\nlate\r\n");
  EXPECT_LT(c.ms, 4000);
}

TEST(RunCaptured, SilentGrandchildHoldingTheTerminalDoesNotHang) {
  Captured c = capture("sleep 30 & echo $!");
  EXPECT_LT(c.ms, 3000);
  pid_t sleeper = echoed_pid(c.out);
  ASSERT_GT(sleeper, 0);
  ::kill(sleeper, SIGKILL);
}

TEST(RunCaptured, ChattyGrandchildIsCutOffAfterTheDrainLimit) {
  CaptureLimits limits;
  limits.idle_ms = 1000;
  limits.drain_ms = 500;
  Captured c = capture("(while :; do echo x; sleep 0.02; done) & echo $!", 6, 74, limits);
  EXPECT_LT(c.ms, 3000);
  pid_t loop = echoed_pid(c.out);
  ASSERT_GT(loop, 0);
  ::kill(loop, SIGKILL);
  EXPECT_NE(c.out.find("x\r\n"), std::string::npos);
}

// A child that runs past the time limit has its whole process group ended,
// also when it has closed its output and would never show an end there;
// the output written before comes through.
TEST(RunCaptured, TimeLimitEndsTheWholeProcessGroup) {
  CaptureLimits limits;
  limits.time_limit_ms = 300;
  struct Case {
    const char* name;
    const char* command;
  };
  const Case cases[] = {
      {"busy with a background job", "echo $$; sleep 30 & sleep 30"},
      {"silent, its output closed", "echo $$; exec >/dev/null 2>&1; sleep 30 & sleep 30"},
      {"ignoring SIGTERM", "echo $$; trap '' TERM; sleep 30 & sleep 30; sleep 30"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Captured c = capture(k.command, 6, 74, limits);
    EXPECT_TRUE(c.result.started);
    EXPECT_TRUE(c.result.timed_out);
    pid_t group = echoed_pid(c.out);
    ASSERT_GT(group, 0) << c.out;
    EXPECT_EQ(test::live_processes_in_group(group), 0);
    expect_no_children();
  }
  Captured quick = capture("echo done", 6, 74, limits);
  EXPECT_FALSE(quick.result.timed_out);
  EXPECT_EQ(quick.out, "done\r\n");
}

}  // namespace
}  // namespace qx
