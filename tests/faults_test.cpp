// Faults from outside the catalogue, end to end: a full disk, a temporary
// file that cannot be made, an FMS file that shrinks or vanishes and a
// temporary file that goes between the scan and the list, an archiver that
// is killed or hangs, and the memory budgets of the scan and the list
// writer, which must never change what the files hold. The board is
// generated: three chained FMS files of a few hundred entries, the first a
// TOP file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quilldex/archive/archiver.h"
#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/list/master_list.h"
#include "quilldex/records.h"
#include "quilldex/run.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/scan.h"
#include "quilldex/setup/dirfile.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "support/support.h"
#include "support/workdir.h"

namespace qx {
namespace {

using test::file_exists;
using test::read_file;
using test::write_file;

constexpr std::size_t kLineLen = 78;  // characters of every FMS line, CR LF not counted
const char* const kFmsNames[] = {"FIRST.FMS", "SECOND.FMS", "THIRD.FMS"};

const char kDirs[] =
    "\"GENERAL\" \"GEN\" \"General interest\"\r\n"
    "\"UTILS\" \"UTL,DSK\" \"Utilities\"\r\n"
    "\"GAMES\" \"GAM\" \"Games and puzzles\"\r\n"
    "\"COMMS\" \"BBS\" \"Modem and BBS programs\"\r\n"
    "\"SYSOPS\" \"BBS GEN\" \"For system operators\"\r\n";

std::string config_text(const std::string& archiver = "",
                        const std::string& listfile = "MASTER.LST") {
  return "FIRST.FMS\r\nDIRS.TXT\r\n" + listfile + "\r\nGenerated Board\r\nD\r\nY\r\n\r\n\r\n" +
         archiver + "\r\n0,32767\r\n";
}

struct Lcg {
  std::uint32_t s;
  int next(int n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<std::uint32_t>(n));
  }
};

// One line as stored: the text blank-filled, the code in the last three
// columns, CR LF.
std::string fms_line(std::string text, const std::string& code) {
  text.resize(kLineLen - 3, ' ');
  return text + code + "\r\n";
}

// What the list shows of a line: the text without code and trailing blanks.
std::string shown(const std::string& line) {
  std::string t = line.substr(0, kLineLen - 3);
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

struct ListedLine {
  std::size_t index;  // line of its FMS file, from 0
  std::string text;   // as the list shows it
};

// One generated entry: its file, its entry line and the lines it lists.
struct GenEntry {
  int file;
  std::size_t line;
  std::string code;
  std::vector<ListedLine> lines;  // entry line first, then its continuation lines
};

struct GenBoard {
  std::string files[3];
  std::vector<GenEntry> entries;
};

// Every text in the board is unique (serial numbers), so a listed line
// tells which entry it belongs to.
GenBoard generate_board() {
  Lcg rng{20240601};
  const char* const codes[] = {"GEN", "UTL", "DSK", "GAM", "BBS", "***", "XYZ"};
  const char* const firsts[] = {"\\FMS TOP CH(SECOND.FMS)", "\\FMS CH(THIRD.FMS)",
                                "* third part: no header, so the chain ends here"};
  GenBoard b;
  int serial = 0;
  for (int f = 0; f < 3; ++f) {
    bool top = f == 0;
    std::vector<std::string> lines{fms_line(firsts[f], "   ")};
    for (int e = 0; e < 120; ++e) {
      ++serial;
      if (rng.next(10) == 0)
        lines.push_back(fms_line("* comment " + std::to_string(serial), "   "));
      GenEntry g{f, 0, codes[rng.next(7)], {}};
      std::string name =
          "F" + std::to_string(serial) + "." + std::string("ZIPEXETXT").substr(3 * rng.next(3), 3);
      std::string desc = "File number " + std::to_string(serial);
      int kind = rng.next(12);
      if (kind == 0) name = "MASTER.ZIP";  // the list itself: never taken
      if (kind == 1) {                     // numbered, in the range or not
        name = "=" + name;
        desc = " " + std::to_string(rng.next(40000) - 2000) + " " + desc;
      }
      char buf[120];
      std::snprintf(buf, sizeof buf, "%-13s %7d  %02d-%02d-%02d %s", name.c_str(),
                    rng.next(3000000), 1 + rng.next(12), 1 + rng.next(28), rng.next(100),
                    desc.c_str());
      std::string entry = fms_line(buf, g.code);
      std::vector<std::string> cont;
      for (int k = 0, n = rng.next(4); k < n; ++k) {
        if (rng.next(5) == 0)
          cont.push_back(fms_line("  Uploaded by user " + std::to_string(serial), "GEN"));
        cont.push_back(
            fms_line("  note " + std::to_string(k) + " of file " + std::to_string(serial), "   "));
      }
      auto listed = [&](const std::string& l, std::size_t at) {
        if (l.compare(0, 10, "  Uploaded") != 0) g.lines.push_back({at, shown(l)});
      };
      if (top) {
        g.line = lines.size();
        lines.push_back(entry);
        listed(entry, g.line);
        for (const std::string& c : cont) {
          listed(c, lines.size());
          lines.push_back(c);
        }
      } else {
        // Above the entry, nearest first: file order is the reverse.
        for (auto it = cont.rbegin(); it != cont.rend(); ++it) lines.push_back(*it);
        g.line = lines.size();
        lines.push_back(entry);
        listed(entry, g.line);
        for (std::size_t k = 0; k < cont.size(); ++k) listed(cont[k], g.line - 1 - k);
      }
      b.entries.push_back(g);
    }
    for (const std::string& l : lines) b.files[f] += l;
  }
  return b;
}

void write_board(const GenBoard& b, const std::string& dir) {
  for (int f = 0; f < 3; ++f) write_file(dir + "/" + kFmsNames[f], b.files[f]);
  write_file(dir + "/DIRS.TXT", kDirs);
}

// The list with LF for CR LF and the banner's date line (its fifth) fixed.
std::string masked(const std::string& list) {
  std::string t;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!(list[i] == '\r' && i + 1 < list.size() && list[i + 1] == '\n')) t += list[i];
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) at = t.find('\n', at) + 1;
  std::size_t end = t.find('\n', at);
  EXPECT_NE(t.substr(at, end - at).find("Last Updated"), std::string::npos);
  return t.substr(0, at) + "<date line>" + t.substr(end);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    v.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return v;
}

// What a run in process leaves: the temporary files as the scan made them,
// the totals, and the list.
struct RunOutput {
  std::map<std::string, std::string> temps;
  ScanTotals totals;
  std::string list;
};

// The phases in the program's order, in the current directory, with the
// given budgets; between runs after the scan, before the list.
RunOutput run_phases(std::size_t max_nodes, std::size_t line_budget,
                     const std::function<void()>& between = {}) {
  write_file("QUILLDEX.CFG", config_text());
  Screen screen;
  RunOptions opts;
  opts.scan.max_nodes = max_nodes;
  opts.list.line_budget = line_budget;
  RunOutput out;
  std::string listfile;
  opts.after_scan = [&](const Config& config, const Catalogue& cat) {
    listfile = config.listfile;
    out.totals = cat.totals;
    for (const Code& c : cat.codes) out.temps[c.code] = read_file(tempfile_name(c.code));
    if (between) between();
  };
  qx::run_phases("QUILLDEX.CFG", screen, opts);
  out.list = read_file(listfile);
  return out;
}

// Zombie children of this process, from /proc.
int zombie_children() {
  int n = 0;
  DIR* d = ::opendir("/proc");
  if (!d) return -1;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    // Read with read(2): a process that ends meanwhile makes the read fail
    // (ESRCH), which a stream buffer's iterator would throw.
    const int fd = ::open((std::string("/proc/") + e->d_name + "/stat").c_str(), O_RDONLY);
    if (fd < 0) continue;
    char buf[512];
    const ssize_t got = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (got <= 0) continue;
    const std::string stat(buf, static_cast<std::size_t>(got));
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %ld", &state, &ppid) == 2 && state == 'Z' &&
        ppid == ::getpid())
      ++n;
  }
  ::closedir(d);
  return n;
}

const GenBoard& board() {
  static const GenBoard b = generate_board();
  return b;
}

TEST(GeneratedBoard, IsLargeAndVaried) {
  const GenBoard& b = board();
  std::map<std::string, int> per_code;
  int continuation = 0;
  for (const GenEntry& e : b.entries) {
    ++per_code[e.code];
    continuation += static_cast<int>(e.lines.size()) - 1;
  }
  EXPECT_EQ(b.entries.size(), 360u);
  EXPECT_GT(continuation, 200);
  for (const char* c : {"GEN", "UTL", "DSK", "GAM", "BBS", "***", "XYZ"})
    EXPECT_GT(per_code[c], 20) << c;
  for (const std::string& f : b.files) EXPECT_EQ(f.size() % (kLineLen + 2), 0u);
}

// The generated board and a configuration in a scratch directory.
void board_in(const test::ScratchDir& d, const std::string& archiver = "") {
  write_board(board(), d.path());
  write_file(d.file("QUILLDEX.CFG"), config_text(archiver));
}

// The program in that directory, seen by no terminal; bin/ first on PATH.
// file_size_limit: as test::RunOptions (a full disk).
test::RunResult run_program(const test::ScratchDir& d, long long file_size_limit = -1) {
  test::RunOptions opts;
  opts.file_size_limit = file_size_limit;
  opts.cwd = d.path();
  opts.env["TERM"] = "dumb";
  const char* path = std::getenv("PATH");
  opts.env["PATH"] = d.file("bin") + ":" + (path ? path : "/usr/bin:/bin");
  opts.timeout_seconds = 40;
  return test::run({test::program("quilldex")}, opts);
}

TEST(Program, UnwritableListAndTempfileEndTheRunWithStatus1) {
  struct Case {
    const char* what;
    std::function<void(const test::ScratchDir&)> set_up;
    long long file_size_limit;
    std::string err;
  };
  const Case cases[] = {
      {"full disk", [](const test::ScratchDir&) {}, 8192,
       "Unable to write output file MASTER.LST : File too large\n"},
      {"directory in place of a temporary file",
       [](const test::ScratchDir& d) {
         ASSERT_EQ(::mkdir(d.file("$QXTEMP.GAM").c_str(), 0755), 0);
       },
       -1, "Unable to open tempfile -  $QXTEMP.GAM : Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir d;
    board_in(d);
    write_file(d.file("MASTER.LST"), "the previous list\r\n");
    c.set_up(d);
    test::RunResult r = run_program(d, c.file_size_limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(d.file("MASTER.LST")), "the previous list\r\n");
  }
}

// In process, in a scratch working directory holding the board.
struct PhasesOnBoard : ::testing::Test {
  test::InScratchDir dir;
  void SetUp() override { write_board(board(), dir.dir().path()); }
  std::vector<std::string> list_lines(const RunOutput& o) { return lines_of(masked(o.list)); }
};

TEST_F(PhasesOnBoard, BudgetsOfOneNodeAndOneByteChangeNoByte) {
  RunOutput wide = run_phases(128 * 1024, kDefaultLineBudget);
  EXPECT_GT(wide.totals.files, 150);
  struct Budget {
    std::size_t nodes, line_bytes;
  };
  for (Budget b :
       {Budget{1, 1}, Budget{1, kDefaultLineBudget}, Budget{128 * 1024, 1}, Budget{7, 100}}) {
    SCOPED_TRACE(testing::Message() << b.nodes << " nodes, " << b.line_bytes << " bytes");
    RunOutput tight = run_phases(b.nodes, b.line_bytes);
    EXPECT_EQ(tight.temps, wide.temps);
    EXPECT_EQ(tight.totals.files, wide.totals.files);
    EXPECT_EQ(tight.totals.bytes, wide.totals.bytes);
    EXPECT_EQ(masked(tight.list), masked(wide.list));
  }
  // Every taken line is listed (and only those): the board's own lines.
  std::set<std::string> listed;
  for (const std::string& l : list_lines(wide)) listed.insert(l);
  int found = 0;
  for (const GenEntry& e : board().entries) {
    if (!listed.count(e.lines[0].text)) continue;
    ++found;
    for (const ListedLine& l : e.lines) EXPECT_TRUE(listed.count(l.text)) << l.text;
  }
  EXPECT_GT(found, 150);
}

// The catalogue changed between the scan and the list, in every way it is
// changed in practice. A file written in place (cut short at a line end or
// inside a line, lines deleted, cut to nothing) fails the run with the
// reason; a file removed or replaced by a rename is read as the scan saw
// it, so the list is the whole one; a temporary file removed or cut short
// fails the run. The old list stays on every failure, and the next run on
// the same files gives their clean list.
TEST_F(PhasesOnBoard, CatalogueChangedAfterTheScan) {
  write_board(board(), dir.dir().path());
  const std::string whole = masked(run_phases(50, 64).list);
  const std::string second = board().files[1];
  const std::size_t line = kLineLen + 2;
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string message, argument, reason;  // message empty: the whole list
  };
  auto in_place = [](const char* name, const std::string& bytes) {
    return [name, bytes] { write_file(name, bytes); };
  };
  const Case cases[] = {
      {"cut at a line end",
       in_place("SECOND.FMS", second.substr(0, second.size() / line / 2 * line)),
       "Unable to read FMS file", "SECOND.FMS", "file changed during the run"},
      {"cut inside a line", in_place("SECOND.FMS", second.substr(0, 40 * line + 20)),
       "Unable to read FMS file", "SECOND.FMS", "file changed during the run"},
      {"lines deleted",
       in_place("SECOND.FMS", second.substr(0, 30 * line) + second.substr(34 * line)),
       "Unable to read FMS file", "SECOND.FMS", "file changed during the run"},
      {"emptied", in_place("FIRST.FMS", ""), "Unable to read FMS file", "FIRST.FMS",
       "file changed during the run"},
      {"removed", [] { ASSERT_EQ(std::remove("THIRD.FMS"), 0); }, "", "", ""},
      {"renamed over",
       [] {
         write_file("NEW.FMS", "\\FMS\r\n");
         ASSERT_EQ(std::rename("NEW.FMS", "SECOND.FMS"), 0);
       },
       "", "", ""},
      {"tempfile removed", [] { ASSERT_EQ(std::remove("$QXTEMP.GAM"), 0); },
       "Unable to open tempfile", "$QXTEMP.GAM", ""},
      {"tempfile cut short",
       [] {
         const std::string t = read_file("$QXTEMP.GAM");
         write_file("$QXTEMP.GAM", t.substr(0, t.size() - kFileRecordSize));
       },
       "Unable to read tempfile", "$QXTEMP.GAM", "records missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_board(board(), dir.dir().path());
    write_file("MASTER.LST", "the old list\r\n");
    try {
      const std::string list = masked(run_phases(50, 64, c.change).list);
      EXPECT_EQ(c.message, "") << "the run did not fail";
      EXPECT_EQ(list, whole);
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.argument, c.argument);
      EXPECT_EQ(e.reason, c.reason);
      EXPECT_EQ(read_file("MASTER.LST"), "the old list\r\n");
      for (const char* t : {"$QXTEMP.GEN", "$QXTEMP.UTL", "$QXTEMP.DSK", "$QXTEMP.BBS"})
        EXPECT_TRUE(file_exists(t)) << t;  // left for the operator
    }
    write_board(board(), dir.dir().path());
    EXPECT_EQ(masked(run_phases(50, 64).list), whole);
  }
}

// Stand-in archivers in process: killed by a signal, or hanging until the
// test kills them, or leaving a program behind on the terminal. The step
// ends every time, reaps its child, and keeps the list unless the archiver
// ended well and a fresh archive is there.
struct ArchiverFaults : ::testing::Test {
  test::InScratchDir dir;
  test::StatusWindow window;
  StatusPanel& status = window.status;
  void SetUp() override {
    ASSERT_EQ(::mkdir("bin", 0755), 0);
    write_file("MASTER.LST", "the list\r\n");
  }
  std::string stand_in(const std::string& body) {
    std::string path = dir.file("bin/PKZIP");
    write_file(path, "#!/bin/sh\n" + body);
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
  }
  // Runs the step; true when it reported the missing archive.
  bool archive(const std::string& archiver) {
    try {
      archive_list(archiver, "MASTER.LST", status);
      return false;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Unable to create ZIP file: ");
      EXPECT_EQ(e.argument, "MASTER.ZIP");
      return true;
    }
  }
};

pid_t wait_for_pid(const std::string& file, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream f(file);
    long pid = 0;
    if (f >> pid && pid > 0) return static_cast<pid_t>(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

TEST_F(ArchiverFaults, KilledBeforePackingKeepsTheList) {
  EXPECT_TRUE(archive(stand_in("printf 'packing\\n'\nkill -KILL $$\n")));
  EXPECT_TRUE(file_exists("MASTER.LST"));
  EXPECT_FALSE(file_exists("MASTER.ZIP"));
  EXPECT_EQ(zombie_children(), 0);
}

TEST_F(ArchiverFaults, KilledAfterPackingFailsAndKeepsTheList) {
  // The archive it left may be cut short: the killed run proves nothing.
  EXPECT_TRUE(archive(stand_in("cat \"$3\" > \"$2.ZIP\"\nkill -KILL $$\n")));
  EXPECT_TRUE(file_exists("MASTER.LST"));
  EXPECT_EQ(read_file("MASTER.ZIP"), "the list\r\n");
  EXPECT_EQ(zombie_children(), 0);
}

TEST_F(ArchiverFaults, HangingArchiverKilledByTheOperator) {
  std::string pkzip = stand_in("echo $$ > ARCHIVER.PID\nexec sleep 60\n");
  pid_t pid = -1;
  std::thread killer([&] {
    pid = wait_for_pid("ARCHIVER.PID", 20);
    if (pid > 0) ::kill(pid, SIGKILL);
  });
  auto start = std::chrono::steady_clock::now();
  bool missing = archive(pkzip);
  killer.join();
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(missing);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(file_exists("MASTER.LST"));
  EXPECT_EQ(zombie_children(), 0);
}

TEST_F(ArchiverFaults, ProgramLeftRunningOnTheTerminalDoesNotHoldTheStep) {
  std::string pkzip = stand_in("sleep 60 &\necho $! > SLEEPER.PID\ncat \"$3\" > \"$2.ZIP\"\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(archive(pkzip));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  pid_t sleeper = wait_for_pid("SLEEPER.PID", 5);
  ASSERT_GT(sleeper, 0);
  ::kill(sleeper, SIGKILL);
  EXPECT_FALSE(file_exists("MASTER.LST"));
  EXPECT_TRUE(file_exists("MASTER.ZIP"));
  EXPECT_EQ(zombie_children(), 0);
}

// The same through the program: a killed archiver fails the step, said with
// the status the shell gives it and the shell's own word for it.
TEST(Program, KilledArchiverEndsWithStatus1AndKeepsTheList) {
  struct Case {
    const char* what;
    const char* script;
    bool operator_kills;
  };
  const Case cases[] = {
      {"kills itself", "#!/bin/sh\nkill -KILL $$\n", false},
      {"hangs until killed", "#!/bin/sh\necho $$ > ARCHIVER.PID\nexec sleep 60\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir d;
    board_in(d, "PKZIP");
    ASSERT_EQ(::mkdir(d.file("bin").c_str(), 0755), 0);
    write_file(d.file("bin/PKZIP"), c.script);
    ASSERT_EQ(::chmod(d.file("bin/PKZIP").c_str(), 0755), 0);
    std::thread killer([&] {
      if (!c.operator_kills) return;
      pid_t pid = wait_for_pid(d.file("ARCHIVER.PID"), 30);
      if (pid > 0) ::kill(pid, SIGKILL);
    });
    test::RunResult r = run_program(d);
    killer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Unable to create ZIP file:  MASTER.ZIP : archiver exited with status 137 (signal 9, "
              "Killed)\n  Killed\n");
    EXPECT_TRUE(file_exists(d.file("MASTER.LST")));
    EXPECT_NE(read_file(d.file("MASTER.LST")).find("Total number of files"), std::string::npos);
  }
}

// The commit of every output as one step, with faults injected by strace at
// each of its renames (the page's, the catalogue's, the new-files list's,
// the master list's last). A terminating signal there is acted on after the
// last rename: every output is new, and the run ends as for the signal. A
// rename that fails leaves the master list old and every other output
// whole, old or new, and names the output whose rename failed.
struct Commit : ::testing::Test {
  test::ScratchDir clean;  // the outputs of a run without faults
  const std::vector<std::string> outputs = {"p.html", "c.json", "n.txt", "MASTER.LST"};

  void SetUp() override {
    if (!file_exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    if (test::through_emulator({test::program("quilldex")}).size() != 1)
      GTEST_SKIP() << "emulated build";  // strace cannot start it
    board_in(clean);
    test::RunResult r = test::run(quilldex({}), options(clean));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The program with every output, under strace with the injection.
  static std::vector<std::string> quilldex(const std::vector<std::string>& inject) {
    std::vector<std::string> argv;
    if (!inject.empty()) {
      argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + kRenames};
      argv.insert(argv.end(), inject.begin(), inject.end());
    }
    for (const char* a : {"--html", "p.html", "--json", "c.json", "--new-files", "3650", "n.txt"})
      argv.emplace_back(a);
    argv.insert(argv.begin() + static_cast<long>(argv.size()) - 7, test::program("quilldex"));
    return argv;
  }
  static test::RunOptions options(const test::ScratchDir& d) {
    test::RunOptions opts;
    opts.cwd = d.path();
    opts.env["TERM"] = "dumb";
    opts.env["SOURCE_DATE_EPOCH"] = "733665600";  // the same date lines in every run
    opts.env["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under ptrace
    opts.timeout_seconds = 60;
    return opts;
  }
  // A board whose outputs are all old.
  void old_outputs(const test::ScratchDir& d) {
    board_in(d);
    for (const std::string& o : outputs) write_file(d.file(o), "old " + o);
  }
  // Each output: "new", "old", or what else it holds.
  std::vector<std::string> states(const test::ScratchDir& d) {
    std::vector<std::string> v;
    for (const std::string& o : outputs) {
      const std::string now = read_file(d.file(o));
      v.push_back(now == "old " + o ? "old" : now == read_file(clean.file(o)) ? "new" : "changed");
    }
    return v;
  }
  static std::vector<std::string> leftovers(const test::ScratchDir& d) {
    std::vector<std::string> v;
    for (const std::string& n : test::list_dir(d.path()))
      if (n.find(".new.") != std::string::npos) v.push_back(n);
    return v;
  }
  static inline const std::string kRenames = "rename,renameat,renameat2";
};

TEST_F(Commit, ASignalAtAnyRenameFindsEveryOutputNew) {
  struct Case {
    int k;  // the rename
    const char* name;
    int sig;
  };
  const Case cases[] = {{1, "SIGTERM", SIGTERM}, {2, "SIGTERM", SIGTERM}, {3, "SIGTERM", SIGTERM},
                        {4, "SIGTERM", SIGTERM}, {2, "SIGINT", SIGINT},   {3, "SIGHUP", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at rename " + std::to_string(c.k));
    test::ScratchDir d;
    old_outputs(d);
    test::RunResult r = test::run(quilldex({"-e", "inject=" + kRenames + ":signal=" + c.name +
                                                      ":when=" + std::to_string(c.k)}),
                                  options(d));
    EXPECT_EQ(r.status, 128 + c.sig) << r.err;
    EXPECT_EQ(states(d), (std::vector<std::string>{"new", "new", "new", "new"}));
    EXPECT_EQ(leftovers(d), std::vector<std::string>{});
  }
}

TEST_F(Commit, AFailedRenameLeavesTheListOldAndEveryOutputWhole) {
  struct Case {
    std::vector<std::string> states;
    std::string err;
  };
  const std::string eio = " : Input/output error\n";
  const Case cases[] = {
      {{"old", "old", "old", "old"}, "Unable to write HTML file p.html" + eio},
      {{"new", "old", "old", "old"}, "Unable to write JSON file c.json" + eio},
      {{"new", "new", "old", "old"}, "Unable to write new files list n.txt" + eio},
      {{"new", "new", "new", "old"}, "Unable to write output file MASTER.LST" + eio},
  };
  for (std::size_t k = 1; k <= std::size(cases); ++k) {
    SCOPED_TRACE(k);
    test::ScratchDir d;
    old_outputs(d);
    test::RunResult r =
        test::run(quilldex({"-e", "inject=" + kRenames + ":error=EIO:when=" + std::to_string(k)}),
                  options(d));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, cases[k - 1].err);
    EXPECT_EQ(states(d), cases[k - 1].states);
    EXPECT_EQ(leftovers(d), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qx
