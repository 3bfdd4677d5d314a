// The list phase of the real program against what can go wrong between the
// scan and the list: reads and opens of the temporary files failing (faults
// injected with strace), too few descriptors, and the catalogue changed,
// renamed over, cut short or removed while the run is held between the
// scan and the list. The run is held by strace stopping it at its first
// umask(2), which only the making of the new list calls: the scan is done
// and the temporary files whole there. Each run is made on one processor
// and with the worker threads. Each failure is exit 1 with one true
// message, the old list byte for byte as it was; the next plain run gives
// the clean list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

using test::read_file;
using test::RunResult;
using test::write_file;

constexpr int kTimeoutSeconds = 60;

// The full path of a program on PATH, or "".
std::string which(const std::string& program) {
  std::string path;
  if (FILE* p = ::popen(("command -v " + program + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    if (std::fgets(buf, sizeof buf, p)) path = buf;
    ::pclose(p);
  }
  if (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

bool have(const char* program) {
  return !which(program).empty();
}

// The first child of a process, or -1.
pid_t child_of(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  long child = -1;
  return f >> child ? static_cast<pid_t>(child) : -1;
}

bool eventually(const std::function<bool()>& cond) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The example board in a scratch directory, with a good list from an
// earlier night.
struct ListPhase : ::testing::Test {
  test::ScratchDir dir;
  std::string good;

  void SetUp() override {
    if (!have("strace") || !have("taskset")) GTEST_SKIP() << "strace and taskset are needed";
    // strace, taskset and prlimit start the program themselves, which an
    // emulated build cannot be.
    if (test::through_emulator({test::program("quilldex")}).size() != 1)
      GTEST_SKIP() << "emulated build";
    test::copy_example_board(dir);
    RunResult r = test::run(plain(false), options());
    ASSERT_EQ(r.status, 0) << r.err;
    good = read_file(dir.file("MASTER.TXT"));
  }
  test::RunOptions options() const {
    test::RunOptions opts;
    opts.cwd = dir.path();
    opts.env["TERM"] = "dumb";
    opts.env["SOURCE_DATE_EPOCH"] = "733665600";  // every list of the same date line
    const char* path = std::getenv("PATH");
    opts.env["PATH"] = path ? path : "/usr/bin:/bin";
    opts.env["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under ptrace
    opts.timeout_seconds = kTimeoutSeconds;
    return opts;
  }
  // The program, on one processor or on all.
  static std::vector<std::string> plain(bool one_cpu) {
    std::vector<std::string> argv;
    if (one_cpu) argv = {which("taskset"), "-c", "0"};
    argv.push_back(test::program("quilldex"));
    return argv;
  }
  // The program under strace with the given filter and injection.
  static std::vector<std::string> traced(bool one_cpu, const std::vector<std::string>& how,
                                         const std::string& log = "/dev/null") {
    std::vector<std::string> argv;
    if (one_cpu) argv = {which("taskset"), "-c", "0"};
    argv.insert(argv.end(), {which("strace"), "-f", "-o", log, "-qq"});
    argv.insert(argv.end(), how.begin(), how.end());
    argv.push_back(test::program("quilldex"));
    return argv;
  }
  // After a failed run: the old list as it was, and a plain run gives the
  // clean list again.
  void expect_recovered(bool one_cpu) {
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
    RunResult again = test::run(plain(one_cpu), options());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
    write_file(dir.file("MASTER.TXT"), good);
  }
};

// Every open and read of a temporary file in the list phase that fails, on
// whichever thread, ends the run with its message and the errno of the
// call that failed. (The scan never reads a temporary file back, so every
// read of one is the list's; its opens are the third of the name.)
TEST_F(ListPhase, FailedReadsAndOpensOfTemporaryFilesEndTheRun) {
  const std::string gam = dir.file("$QXTEMP.GAM");
  struct Case {
    bool one_cpu;
    std::vector<std::string> how;
    std::string err;
  };
  const Case cases[] = {
      {true,
       {"-P", gam, "-e", "trace=pread64", "-e", "inject=pread64:error=EIO"},
       "Unable to read tempfile $QXTEMP.GAM : Input/output error\n"},
      {false,
       {"-P", gam, "-e", "trace=pread64", "-e", "inject=pread64:error=EIO"},
       "Unable to read tempfile $QXTEMP.GAM : Input/output error\n"},
      {true,
       {"-P", gam, "-e", "trace=pread64", "-e", "inject=pread64:error=EIO:when=2"},
       "Unable to read tempfile $QXTEMP.GAM : Input/output error\n"},  // the records
      {true,
       {"-P", "$QXTEMP.GAM", "-e", "trace=openat", "-e", "inject=openat:error=EMFILE:when=3"},
       "Unable to open tempfile $QXTEMP.GAM : Too many open files\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how.back() + (c.one_cpu ? " on one processor" : " with threads"));
    RunResult r = test::run(traced(c.one_cpu, c.how), options());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    expect_recovered(c.one_cpu);
  }
}

// Too few descriptors: whatever open it stops, the run says so truly and
// keeps the old list; never a list with a directory left empty.
TEST_F(ListPhase, TooFewDescriptorsFailTrulyOrTheListIsWhole) {
  if (!have("prlimit")) GTEST_SKIP() << "prlimit is needed";
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' check of an object's type takes a pipe of its own,
  // which the limit leaves none for: it stops the program itself.
  GTEST_SKIP() << "needs a build without the sanitizers";
#endif
  // Only the program's own descriptors count against the limit, whatever
  // the test runner leaves open.
  test::RunOptions opts = options();
  opts.close_other_fds = true;
  int whole = 0, failed = 0;
  for (int n = 4; n <= 16; ++n) {
    SCOPED_TRACE(n);
    std::vector<std::string> argv = {which("prlimit"), "--nofile=" + std::to_string(n)};
    for (const std::string& a : plain(false)) argv.push_back(a);
    RunResult r = test::run(argv, opts);
    if (r.status == 0) {
      ++whole;
      EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
      write_file(dir.file("MASTER.TXT"), good);
    } else {
      ++failed;
      EXPECT_EQ(r.status, 1);
      // The system's text, then what named the file, if anything did.
      EXPECT_NE(r.err.find(" : Too many open files"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one message: " << r.err;
      expect_recovered(false);
    }
  }
  // The limits span both: too few for the run, and enough.
  EXPECT_GT(whole, 0);
  EXPECT_GT(failed, 0);
}

// The run held between the scan and the list while the catalogue or a
// temporary file is changed: what the list phase then does.
TEST_F(ListPhase, CatalogueChangedWhileTheRunIsHeld) {
  const std::string files2 = read_file(dir.file("FILES2.FMS"));
  const std::size_t line = files2.find('\n') + 1;
  auto in_place = [&](const std::string& bytes) {
    return [this, bytes] {
      std::ofstream f(dir.file("FILES2.FMS"), std::ios::binary | std::ios::trunc);
      f << bytes;
    };
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string err;  // empty: the run succeeds with the whole list
  };
  const std::string changed = "Unable to read FMS file FILES2.FMS : file changed during the run\n";
  const Case cases[] = {
      {"four lines deleted in place",
       in_place(files2.substr(0, 3 * line) + files2.substr(7 * line)), changed},
      {"cut to half", in_place(files2.substr(0, files2.size() / 2)), changed},
      {"a name changed in place",
       in_place(std::string(files2).replace(files2.find("TREEVU21"), 8, "TREEVU22")), changed},
      {"replaced by a rename",
       [&] {
         write_file(dir.file("NEW.FMS"), "\\FMS\r\n");
         ASSERT_EQ(::rename(dir.file("NEW.FMS").c_str(), dir.file("FILES2.FMS").c_str()), 0);
       },
       ""},
      {"removed", [&] { ASSERT_EQ(::unlink(dir.file("FILES2.FMS").c_str()), 0); }, ""},
      {"a temporary file removed", [&] { ASSERT_EQ(::unlink(dir.file("$QXTEMP.UTL").c_str()), 0); },
       "Unable to open tempfile $QXTEMP.UTL : No such file or directory\n"},
  };
  for (bool one_cpu : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (one_cpu ? " on one processor" : " with threads"));
      const std::string log = dir.file("strace.log");
      ::unlink(log.c_str());
      test::RunningProgram p(
          traced(one_cpu, {"-e", "trace=umask", "-e", "inject=umask:signal=SIGSTOP:when=1"}, log),
          options());
      // Held once strace has seen the stop it made (the program itself may
      // stop for strace at any call before).
      pid_t run = -1;
      ASSERT_TRUE(eventually([&] {
        run = child_of(p.pid());
        std::ifstream f(log);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return run > 0 && text.find("stopped by SIGSTOP") != std::string::npos;
      })) << "the run was not held";
      c.change();
      ASSERT_EQ(::kill(run, SIGCONT), 0);
      RunResult r = p.wait();
      if (c.err.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
      }
      write_file(dir.file("FILES2.FMS"), files2);
      expect_recovered(one_cpu);
    }
  }
}

}  // namespace
}  // namespace qx
