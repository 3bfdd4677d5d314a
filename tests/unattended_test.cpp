// quilldex run as cron runs it, on the example board, against what an
// unattended night can bring: a terminating signal in the middle of the
// list, another run holding the directory, a symlink or a FIFO planted
// where the run reads or writes, a list path that names one of the inputs,
// and a signal while the archiver runs. Real processes, real signals, the
// real file system; every run has a timeout, so a run that hangs fails the
// test instead of holding the suite.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

using test::file_exists;
using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

// Long enough for a run that should end at once to show that it did not.
constexpr int kTimeoutSeconds = 20;

// Every file of a directory (symlinks as their targets' names) and its
// bytes: what "changes nothing" compares.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : test::list_dir(dir)) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char buf[PATH_MAX];
      ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
      files[name] = "-> " + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISREG(st.st_mode)) {
      files[name] = read_file(path);
    } else {
      files[name] = S_ISFIFO(st.st_mode) ? "<fifo>" : "<other>";
    }
  }
  return files;
}

bool process_gone(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.compare(paren + 1, 3, " Z ") == 0;
}

// Waits (with a bound) until the condition holds; false when it never did.
bool eventually(const std::function<bool()>& cond, int seconds = kTimeoutSeconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The path of an open descriptor of the process whose target contains
// part, or "".
std::string open_file_like(pid_t pid, const std::string& part) {
  std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(fd_dir.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = ::readdir(d)) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink((fd_dir + "/" + e->d_name).c_str(), buf, sizeof buf);
    std::string target(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (target.find(part) != std::string::npos) found = target;
  }
  ::closedir(d);
  return found;
}

char process_state(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

pid_t pid_in(const std::string& file) {
  std::ifstream f(file);
  long pid = 0;
  return f >> pid && pid > 0 ? static_cast<pid_t>(pid) : -1;
}

// The example board in a scratch directory, with bin/ for stand-in
// archivers.
struct Unattended : ::testing::Test {
  ScratchDir dir;

  void SetUp() override {
    test::copy_example_board(dir);
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  }
  // The example configuration with some of its ten lines replaced (1-based).
  void configure(const std::map<int, std::string>& lines) {
    const std::vector<std::string> base = {"FILES1.FMS", "QUILLDEX.DIR",
                                           "MASTER.TXT", "Sunrise Harbour BBS  -  (555) 013-4400",
                                           "A",          "N",
                                           "HEADER.TXT", "FOOTER.TXT",
                                           "",           "0,32767"};
    std::string out;
    for (std::size_t i = 0; i < base.size(); ++i) {
      auto it = lines.find(static_cast<int>(i + 1));
      out += (it != lines.end() ? it->second : base[i]) + "\r\n";
    }
    write_file(dir.file("QUILLDEX.CFG"), out);
  }
  test::RunOptions options() const {
    test::RunOptions opts;
    opts.cwd = dir.path();
    opts.env["TERM"] = "dumb";
    opts.env["SOURCE_DATE_EPOCH"] = "733665600";  // every list of the same date line
    const char* path = std::getenv("PATH");
    opts.env["PATH"] = dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin");
    opts.timeout_seconds = kTimeoutSeconds;
    return opts;
  }
  std::vector<std::string> argv() const { return {test::program("quilldex")}; }
  RunResult run_quilldex() { return test::run(argv(), options()); }

  // A good list from an earlier night.
  std::string good_list() {
    RunResult r = run_quilldex();
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir.file("MASTER.TXT"));
  }
  void stand_in_archiver(const std::string& script) {
    write_file(dir.file("bin/PKZIP"), "#!/bin/sh\n" + script);
    ASSERT_EQ(::chmod(dir.file("bin/PKZIP").c_str(), 0755), 0);
  }
};

// A terminating signal while the list is written: the program is stopped
// once its new list file is open (so the signal comes at a known point of
// the list phase), given the signal and let go. It ends by that signal,
// the old list is byte for byte what it was, no new list file is left, and
// the next run finds the directory free.
TEST_F(Unattended, SignalDuringTheListKeepsTheOldList) {
  const std::string good = good_list();
  ASSERT_NE(good.find("Total number of files"), std::string::npos);
  // A long header keeps the list phase going for a while: 32 MiB, mostly a
  // hole, copied line piece by line piece.
  {
    int fd = ::open(dir.file("BIG.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "header\r\n", 8), 8);
    ASSERT_EQ(::ftruncate(fd, 32 << 20), 0);
    ::close(fd);
  }
  configure({{7, "BIG.TXT"}});
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    test::RunningProgram p(argv(), options());
    std::string new_list;
    ASSERT_TRUE(eventually([&] {
      new_list = open_file_like(p.pid(), "/.MASTER.TXT.new.");
      return !new_list.empty();
    }));
    ASSERT_EQ(::kill(p.pid(), SIGSTOP), 0);
    ASSERT_TRUE(eventually([&] { return process_state(p.pid()) == 'T'; }));
    ASSERT_FALSE(open_file_like(p.pid(), "/.MASTER.TXT.new.").empty())
        << "the list was finished before the run could be stopped";
    EXPECT_TRUE(file_exists(new_list));
    ASSERT_EQ(::kill(p.pid(), sig), 0);
    ASSERT_EQ(::kill(p.pid(), SIGCONT), 0);
    RunResult r = p.wait();
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
    EXPECT_FALSE(file_exists(new_list));
  }
  configure({});
  EXPECT_EQ(run_quilldex().status, 0);
  EXPECT_EQ(read_file(dir.file("MASTER.TXT")).size(), good.size());
}

// Another run holds the directory (the test holds the lock itself): the run
// fails at once, names the directory, and creates, truncates or removes
// nothing.
TEST_F(Unattended, SecondRunInTheDirectoryFailsAndChangesNothing) {
  good_list();
  const auto before = snapshot(dir.path());
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  RunResult r = run_quilldex();
  ::close(fd);
  char real[PATH_MAX];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unable to lock working directory " + std::string(real) +
                       " : Resource temporarily unavailable\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Links planted where the run writes: at a temporary file's name (a
// symlink, a hard link to a file outside the board or to one of the board's
// own FMS files, a FIFO, a stale file) the run removes what stands there
// and makes its own file; at the list's name a symlink is replaced by the
// list. The files they lead to stay byte for byte, and the list is whole.
TEST_F(Unattended, PlantedLinksAreNeverWrittenThrough) {
  const std::string good = good_list();
  ScratchDir elsewhere;
  const std::string victim = elsewhere.file("victim");
  const std::string bytes = "someone else's file\n";
  const std::string fms = read_file(dir.file("FILES1.FMS"));
  struct Case {
    const char* name;
    std::function<int(const std::string&)> plant;
  };
  const Case cases[] = {
      {"$QXTEMP.UTL", [&](const std::string& at) { return ::symlink(victim.c_str(), at.c_str()); }},
      {"$QXTEMP.UTL", [&](const std::string& at) { return ::link(victim.c_str(), at.c_str()); }},
      {"$QXTEMP.GAM",
       [&](const std::string& at) { return ::link(dir.file("FILES1.FMS").c_str(), at.c_str()); }},
      {"$QXTEMP.GAM", [](const std::string& at) { return ::mkfifo(at.c_str(), 0644); }},
      {"$QXTEMP.GAM",
       [](const std::string& at) {
         write_file(at, std::string("\x05\x00stale records"));
         return 0;
       }},
      {"MASTER.TXT", [&](const std::string& at) { return ::symlink(victim.c_str(), at.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(victim, bytes);
    ::unlink(dir.file(c.name).c_str());
    ASSERT_EQ(c.plant(dir.file(c.name)), 0);
    RunResult r = run_quilldex();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(victim), bytes);
    EXPECT_EQ(read_file(dir.file("FILES1.FMS")), fms);
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
    EXPECT_FALSE(file_exists(dir.file("$QXTEMP.UTL")));
    EXPECT_FALSE(file_exists(dir.file("$QXTEMP.GAM")));
  }
  struct stat st;
  ASSERT_EQ(::lstat(dir.file("MASTER.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A FIFO nobody writes to where the run reads or writes a file: the run
// ends with the open error of its phase instead of waiting in open(2), and
// the old list stays.
TEST_F(Unattended, FifoInAnyPlaceEndsTheRun) {
  const std::string good = good_list();
  struct Case {
    const char* fifo;
    std::map<int, std::string> lines;
    std::string err;
  };
  const Case cases[] = {
      {"FIRST.FIFO",
       {{1, "FIRST.FIFO"}},
       "Unable to open FMS file FIRST.FIFO : Invalid argument\n"},
      {"FILES2.FMS",
       {},
       "Unable to open FMS file FILES2.FMS : Invalid argument (named by CH( in FILES1.FMS)\n"},
      {"HEAD.FIFO", {{7, "HEAD.FIFO"}}, "Unable to open file HEAD.FIFO : Invalid argument\n"},
      {"FOOT.FIFO", {{8, "FOOT.FIFO"}}, "Unable to open file FOOT.FIFO : Invalid argument\n"},
      {"LIST.FIFO",
       {{3, "LIST.FIFO"}},
       "Unable to open output file LIST.FIFO : Invalid argument\n"},
  };
  const std::string chained = read_file(dir.file("FILES2.FMS"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    configure(c.lines);
    ::unlink(dir.file(c.fifo).c_str());
    ASSERT_EQ(::mkfifo(dir.file(c.fifo).c_str(), 0644), 0);
    RunResult r = run_quilldex();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
    ASSERT_EQ(::unlink(dir.file(c.fifo).c_str()), 0);
    write_file(dir.file("FILES2.FMS"), chained);
  }
}

// The list path names an input, by any of its names: refused before
// anything is written; every input and the directory stay as they were.
TEST_F(Unattended, ListPathNamingAnInputIsRefused) {
  ASSERT_EQ(::link(dir.file("FILES3.FMS").c_str(), dir.file("OTHER.NAM").c_str()), 0);
  struct Case {
    std::string list;
    std::string what;
  };
  const Case cases[] = {
      {"QUILLDEX.CFG", "config"},   {"QUILLDEX.DIR", "directory"},
      {"FILES1.FMS", "FMS"},        {"files2.fms", "FMS"},  // the DOS name matched as DOS would
      {"OTHER.NAM", "FMS"},  // another name of the last file of the chain
      {"HEADER.TXT", "header"},     {"FOOTER.TXT", "footer"},
      {"$QXTEMP.GAM", "temporary"},  // a file the run makes and removes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    configure({{3, c.list}});
    const auto before = snapshot(dir.path());
    RunResult r = run_quilldex();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Output file is also the " + c.what + " file " + c.list + "\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A terminating signal while the archiver runs: the archiver (a shell
// script, and the program it started, which ignores SIGINT and SIGQUIT as
// background programs of a shell do) ends with the run; none is left
// running. The list, already in place, stays.
TEST_F(Unattended, SignalDuringTheArchiverLeavesNoArchiverBehind) {
  configure({{9, "PKZIP"}});
  stand_in_archiver("echo $$ > ARCHIVER.PID\nsleep 60 &\necho $! > SLEEPER.PID\nwait\n");
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    ::unlink(dir.file("ARCHIVER.PID").c_str());
    ::unlink(dir.file("SLEEPER.PID").c_str());
    test::RunningProgram p(argv(), options());
    pid_t archiver = -1, sleeper = -1;
    ASSERT_TRUE(eventually([&] {
      archiver = pid_in(dir.file("ARCHIVER.PID"));
      sleeper = pid_in(dir.file("SLEEPER.PID"));
      return archiver > 0 && sleeper > 0;
    }));
    ASSERT_EQ(::kill(p.pid(), sig), 0);
    RunResult r = p.wait();
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_TRUE(process_gone(archiver));
    EXPECT_TRUE(eventually([&] { return process_gone(sleeper); }));
    EXPECT_NE(read_file(dir.file("MASTER.TXT")).find("Total number of files"), std::string::npos);
    for (const auto& name : test::list_dir(dir.path()))
      EXPECT_EQ(name.find(".new."), std::string::npos) << name;
  }
}

// Every message is true: a file that opens but cannot be read (here
// /proc/self/mem, whose first page is no memory of the program: EIO) is a
// read error of its own kind, never a later, misleading open error.
TEST_F(Unattended, ReadErrorsAreReportedAsReadErrors) {
  struct Case {
    std::map<int, std::string> lines;
    std::string err;
  };
  const Case cases[] = {
      {{{2, "/proc/self/mem"}},
       "Error reading category file /proc/self/mem : Input/output error\n"},
      {{{1, "/proc/self/mem"}}, "Unable to read FMS file /proc/self/mem : Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    configure(c.lines);
    RunResult r = run_quilldex();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  RunResult r = test::run({test::program("quilldex"), "/proc/self/mem"}, options());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error reading config file /proc/self/mem : Input/output error\n");
}

// The configuration and directory files may come from pipes: here the
// configuration from a shell's process substitution and the directory file
// from standard input. The list is the one the plain files give.
TEST_F(Unattended, ConfigurationAndDirectoryFileFromPipes) {
  const std::string good = good_list();
  std::string cfg = read_file(dir.file("QUILLDEX.CFG"));
  cfg.replace(cfg.find("QUILLDEX.DIR"), 12, "/dev/stdin");
  write_file(dir.file("PIPED.CFG"), cfg);
  ASSERT_EQ(::unlink(dir.file("MASTER.TXT").c_str()), 0);
  test::RunOptions opts = options();
  opts.stdin_data = read_file(dir.file("QUILLDEX.DIR"));
  RunResult r = test::run(
      {"/bin/bash", "-c",
       "exec " + test::shell_command(test::through_emulator({test::program("quilldex")})) +
           " <(cat PIPED.CFG)"},
      opts);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string list = read_file(dir.file("MASTER.TXT"));
  EXPECT_EQ(list, good);
}

// An FMS file past 2 GiB (a hole of 2 GiB between its entries): the entry
// beyond it is listed with its continuation line, and counted once.
TEST_F(Unattended, EntryPastTwoGibibytesIsListed) {
  auto line = [](std::string text, const std::string& code) {
    text.resize(75, ' ');
    return text + code + "\r\n";
  };
  const std::string late = "LATE.ZIP      2000  03-04-95 Past two gibibytes";
  {
    int fd = ::open(dir.file("BIG.FMS").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string head = line("\\FMS TOP", "   ") + line("EARLY.ZIP     1000  01-02-93 Early", "GEN");
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const off_t far = (off_t{1} << 31) + 1000;
    std::string tail = "\r\n" + line(late, "GEN") + line("  and its continuation", "   ");
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), far), static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  write_file(dir.file("ONE.DIR"), "\"GENERAL\" \"GEN\" \"General\"\r\n");
  configure({{1, "BIG.FMS"}, {2, "ONE.DIR"}, {7, ""}, {8, ""}});
  test::RunOptions opts = options();
  opts.timeout_seconds = 300;  // 2 GiB read line by line, sanitizers on
  RunResult r = test::run(argv(), opts);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string list = read_file(dir.file("MASTER.TXT"));
  ::unlink(dir.file("BIG.FMS").c_str());
  std::string shown = late;
  EXPECT_NE(list.find(shown + "\r\n  and its continuation\r\n"), std::string::npos);
  EXPECT_NE(list.find("EARLY.ZIP     1000  01-02-93 Early\r\n"), std::string::npos);
  EXPECT_NE(list.find("Total number of files in all directories:  2 "), std::string::npos);
  EXPECT_NE(list.find("Total number of bytes in all directories:  3000 "), std::string::npos);
}

}  // namespace
}  // namespace qx
