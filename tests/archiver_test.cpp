// quilldex packing its list with an archiver: a stand-in PKZIP found first
// on PATH, a failing one beside a stale archive, none configured, the real
// arj when it is installed, each archiver kind with Debian's archivers, and
// on a terminal the archiver's output shown only inside the status panel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"
#include "support/tmux.h"
#include "textfile/dos_path.h"

namespace qx {
namespace {

using test::file_exists;
using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

std::string fixture(const std::string& name) {
  return test::source_dir() + "/tests/fixtures/archiver/" + name;
}

// A small board in a scratch directory: the catalogue and directory file of
// the fixtures, a configuration naming MASTER.LST, and a bin directory put
// first on PATH for stand-in archivers.
struct Board : ::testing::Test {
  ScratchDir dir;

  void SetUp() override {
    write_file(dir.file("FILES.FMS"), read_file(fixture("FILES.FMS")));
    write_file(dir.file("DIRS.TXT"), read_file(fixture("DIRS.TXT")));
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  }
  void configure(const std::string& archiver) {
    write_file(dir.file("QUILLDEX.CFG"),
               "FILES.FMS\r\nDIRS.TXT\r\nMASTER.LST\r\nTest Board\r\nA\r\nN\r\n\r\n\r\n" +
                   archiver + "\r\n");
  }
  // Installs a fixture script as bin/<name>.
  void stand_in(const std::string& fixture_name, const std::string& name) {
    std::string path = dir.file("bin/" + name);
    write_file(path, read_file(fixture(fixture_name)));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  RunResult run_quilldex() {
    test::RunOptions opts;
    opts.cwd = dir.path();
    const char* path = std::getenv("PATH");
    opts.env["PATH"] = dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin");
    opts.env["TERM"] = "dumb";
    return test::run({test::program("quilldex")}, opts);
  }
  // The name in the directory that equals want ignoring case, or "".
  std::string find_ignoring_case(const std::string& want) {
    for (const auto& name : test::list_dir(dir.path())) {
      if (equal_ignoring_case(name, want)) return name;
    }
    return "";
  }
};

TEST_F(Board, StandInArchiverPacksTheListAndTheListGoes) {
  stand_in("PKZIP", "PKZIP");
  configure("PKZIP");
  RunResult r = run_quilldex();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_exists(dir.file("MASTER.LST")));
  ASSERT_TRUE(file_exists(dir.file("MASTER.ZIP")));
  std::string archive = read_file(dir.file("MASTER.ZIP"));
  EXPECT_NE(archive.find("Test Board"), std::string::npos);
  EXPECT_NE(archive.find("GAMES12.ZIP"), std::string::npos);
  EXPECT_NE(archive.find("README.TXT"), std::string::npos);
  // The " > NUL" of the command made no file.
  EXPECT_FALSE(file_exists(dir.file("NUL")));
  EXPECT_EQ(r.err, "");
}

TEST_F(Board, FailingArchiverBesideAStaleArchiveKeepsTheList) {
  stand_in("FAILZIP", "PKZIP");
  configure("PKZIP");
  write_file(dir.file("MASTER.ZIP"), "archive of an earlier run");
  timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("MASTER.ZIP").c_str(), old, 0), 0);
  RunResult r = run_quilldex();
  EXPECT_EQ(r.status, 1);
  // Its status and its own words; the stale archive proves nothing.
  EXPECT_EQ(r.err,
            "Unable to create ZIP file:  MASTER.ZIP : archiver exited with status 2\n"
            "  FAILZIP: cannot pack MASTER.LST\n");
  EXPECT_TRUE(file_exists(dir.file("MASTER.LST")));
  EXPECT_NE(read_file(dir.file("MASTER.LST")).find("GAMES12.ZIP"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("MASTER.ZIP")), "archive of an earlier run");
}

TEST_F(Board, MissingArchiveEndsTheRunAndKeepsTheList) {
  configure("NOSUCHZIP");  // not on PATH
  RunResult r = run_quilldex();
  EXPECT_EQ(r.status, 1);
  // An unknown kind: the archive base itself is the name; then the shell's
  // own complaint.
  const std::string line =
      "Unable to create ZIP file:  MASTER : archiver not found (exit status 127)\n";
  EXPECT_EQ(r.err.substr(0, line.size()), line);
  EXPECT_NE(r.err.find("NOSUCHZIP: not found\n", line.size()), std::string::npos) << r.err;
  EXPECT_TRUE(file_exists(dir.file("MASTER.LST")));
}

// The list without the line that tells when it was made.
std::string without_updated_line(const std::string& list);

// Every way the archiver can fail ends the run with the designed message,
// the cause in place of the errno text and the archiver's last 5 lines,
// and keeps the list as a run without archiver writes it.
TEST_F(Board, FailingArchiverIsReportedWithItsStatusAndItsLastWords) {
  configure("");
  RunResult plain = run_quilldex();
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string list = without_updated_line(read_file(dir.file("MASTER.LST")));
  struct Case {
    const char* name;
    const char* archiver;  // line 9
    std::string script;    // bin/<archiver>; empty: none
    std::string err;       // "*" stands for the shell's own words
  };
  const std::string line = "Unable to create ZIP file:  MASTER.ZIP : ";
  const Case cases[] = {
      {"prints and exits 3", "PKZIP",
       "#!/bin/sh\necho 'PKZIP stand-in'\nprintf 'Adding: %s 10%%\\r' \"$3\"\n"
       "printf 'Adding: %s 90%%\\r\\n' \"$3\"\necho\necho 'checking'\n"
       "echo 'zip I/O error: No space left on device' >&2\n"
       "echo 'zip error: Output file write failure (write error on zip file)' >&2\nexit 3\n",
       line + "archiver exited with status 3\n"
              "  PKZIP stand-in\n"
              "  Adding: MASTER.LST 90%\n"
              "  checking\n"
              "  zip I/O error: No space left on device\n"
              "  zip error: Output file write failure (write error on zip file)\n"},
      {"more than 5 lines", "PKZIP",
       "#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8; do echo \"line $i\"; done\nexit 1\n",
       line + "archiver exited with status 1\n  line 4\n  line 5\n  line 6\n  line 7\n  line 8\n"},
      {"a typo on line 9", "pkzp", "",
       "Unable to create ZIP file:  MASTER : archiver not found (exit status 127)\n*"},
      {"exits 0 and packs nothing", "PKZIP", "#!/bin/sh\necho 'nothing to do'\n",
       line + "no new archive (archiver exit status 0)\n  nothing to do\n"},
      {"cannot be run", "bin/PKZIP", "", line + "archiver cannot be run (exit status 126)\n*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.file("bin"));
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
    if (!c.script.empty()) {
      write_file(dir.file("bin/") + c.archiver, c.script);
      ASSERT_EQ(::chmod((dir.file("bin/") + c.archiver).c_str(), 0755), 0);
    } else if (std::string(c.name) == "cannot be run") {
      write_file(dir.file("bin/PKZIP"), "not a program\n");  // not executable
    }
    configure(c.archiver);
    RunResult r = run_quilldex();
    EXPECT_EQ(r.status, 1);
    std::size_t star = c.err.find('*');
    if (star == std::string::npos) {
      EXPECT_EQ(r.err, c.err);
    } else {
      // The shell's complaint, whatever its wording, is one more line.
      EXPECT_EQ(r.err.substr(0, star), c.err.substr(0, star));
      std::string rest = r.err.substr(std::min(star, r.err.size()));
      EXPECT_EQ(rest.rfind("  ", 0), 0u) << r.err;
      EXPECT_NE(rest.find(c.archiver), std::string::npos) << r.err;
      EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(without_updated_line(read_file(dir.file("MASTER.LST"))), list);
    EXPECT_EQ(find_ignoring_case("MASTER.ZIP"), "");
  }
}

// An archiver that never ends is ended, with everything it started, once
// QUILLDEX_ARCHIVER_TIMEOUT has passed, and the run fails as for any other
// archiver failure.
TEST_F(Board, ArchiverThatNeverEndsIsTimedOut) {
  configure("");
  RunResult plain = run_quilldex();
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string list = without_updated_line(read_file(dir.file("MASTER.LST")));
  write_file(dir.file("bin/PKZIP"),
             "#!/bin/sh\necho $$ > ARCHIVER.PID\necho 'packing...'\n"
             "sleep 600 &\necho $! > HELPER.PID\nsleep 600\n");
  ASSERT_EQ(::chmod(dir.file("bin/PKZIP").c_str(), 0755), 0);
  configure("PKZIP");
  test::RunOptions opts;
  opts.cwd = dir.path();
  const char* path = std::getenv("PATH");
  opts.env["PATH"] = dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin");
  opts.env["TERM"] = "dumb";
  opts.env["QUILLDEX_ARCHIVER_TIMEOUT"] = "1";
  RunResult r = test::run({test::program("quilldex")}, opts);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unable to create ZIP file:  MASTER.ZIP : timed out\n  packing...\n");
  // The archiver led its own group; nothing of it runs any more.
  pid_t group = static_cast<pid_t>(std::stol(read_file(dir.file("ARCHIVER.PID"))));
  ASSERT_TRUE(file_exists(dir.file("HELPER.PID")));  // its background job was started
  EXPECT_EQ(test::live_processes_in_group(group), 0);
  // The list as after any archiver failure: whole, and no archive.
  EXPECT_EQ(without_updated_line(read_file(dir.file("MASTER.LST"))), list);
  EXPECT_EQ(find_ignoring_case("MASTER.ZIP"), "");
}

// The measured limit: a command (archiver, switch, base, blank, list) of
// 117 characters runs, one of 118 does not and is said to be too long.
TEST_F(Board, CommandOf117CharactersRunsAnd118IsTooLong) {
  for (std::size_t len : {std::size_t{117}, std::size_t{118}}) {
    SCOPED_TRACE(len);
    // " -a MASTER MASTER.LST" is 21 characters; the archiver path the rest.
    std::string sub = dir.file("bin/");
    std::size_t pad = len - 21 - sub.size() - std::string("/PKZIP").size();
    std::string bindir = sub + std::string(pad, 'd');
    std::filesystem::create_directories(bindir);
    write_file(bindir + "/PKZIP", read_file(fixture("PKZIP")));
    ASSERT_EQ(::chmod((bindir + "/PKZIP").c_str(), 0755), 0);
    std::string archiver = bindir + "/PKZIP";
    ASSERT_EQ(archiver.size() + 21, len);
    configure(archiver);
    RunResult r = run_quilldex();
    if (len == 117) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(file_exists(dir.file("MASTER.ZIP")));
      ASSERT_EQ(::unlink(dir.file("MASTER.ZIP").c_str()), 0);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err,
                "Unable to create ZIP file:  MASTER.ZIP : command too long (118 characters, at "
                "most 117)\n");
      EXPECT_TRUE(file_exists(dir.file("MASTER.LST")));
      EXPECT_FALSE(file_exists(dir.file("MASTER.ZIP")));
    }
    std::filesystem::remove_all(bindir);
  }
}

TEST_F(Board, NoArchiverConfiguredLeavesTheList) {
  stand_in("PKZIP", "PKZIP");  // there, but not configured: never run
  configure("");
  RunResult r = run_quilldex();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir.file("MASTER.LST")));
  EXPECT_FALSE(file_exists(dir.file("MASTER.ZIP")));
  EXPECT_EQ(r.err, "");
}

TEST_F(Board, RealArjPacksTheList) {
  if (!file_exists("/usr/bin/arj")) GTEST_SKIP() << "arj is not installed";
  configure("arj");
  RunResult r = run_quilldex();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_exists(dir.file("MASTER.LST")));
  std::string archive = find_ignoring_case("MASTER.ARJ");
  ASSERT_NE(archive, "");

  test::RunOptions opts;
  opts.cwd = dir.path();
  RunResult t = test::run({"/usr/bin/arj", "t", archive}, opts);
  EXPECT_EQ(t.status, 0) << t.out << t.err;
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  RunResult e = test::run({"/usr/bin/arj", "e", "-y", archive, "out/"}, opts);
  ASSERT_EQ(e.status, 0) << e.out << e.err;
  std::string list = read_file(dir.file("out/MASTER.LST"));
  EXPECT_NE(list.find("Test Board"), std::string::npos);
  EXPECT_NE(list.find("GAMES12.ZIP"), std::string::npos);
  EXPECT_NE(list.find("\r\n"), std::string::npos);
}

// The list without the line that tells when it was made.
std::string without_updated_line(const std::string& list) {
  std::size_t at = list.find("Last Updated");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return list;
  std::size_t start = list.rfind('\n', at) + 1;
  return list.substr(0, start) + list.substr(list.find('\n', at) + 1);
}

// Each archiver kind with Debian's archiver: PKZIP and LHA through the
// adapters of adapters/ (first on PATH), ARJ directly. The archive holds the
// list under its own name, as the archiver's own list command shows, and
// what it unpacks is the list that a run without archiver writes.
TEST_F(Board, EachArchiverKindMakesAnArchiveItsArchiverAccepts) {
  struct Kind {
    const char* archiver;              // line 9
    const char* archive;               // the file the run makes, in any letter case
    const char* needs;                 // the Debian archiver
    std::vector<std::string> list;     // its list command, "%" for the archive
    std::vector<std::string> extract;  // its command that unpacks into out/
  };
  const Kind kinds[] = {
      {"pkzip",
       "MASTER.ZIP",
       "/usr/bin/zip",
       {"/usr/bin/unzip", "-l", "%"},
       {"/usr/bin/unzip", "%", "-d", "out"}},
      {"lha",
       "MASTER.LZH",
       "/usr/bin/jlha",
       {"/usr/bin/lha", "l", "%"},
       {"/usr/bin/jlha", "xw=out", "%"}},
      {"arj",
       "MASTER.ARJ",
       "/usr/bin/arj",
       {"/usr/bin/arj", "l", "%"},
       {"/usr/bin/arj", "e", "-y", "%", "out/"}},
  };
  auto with_archive = [](std::vector<std::string> argv, const std::string& archive) {
    for (std::string& a : argv)
      if (a == "%") a = archive;
    return argv;
  };
  configure("");
  RunResult plain = run_quilldex();
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string list = read_file(dir.file("MASTER.LST"));
  ASSERT_EQ(::unlink(dir.file("MASTER.LST").c_str()), 0);
  // The adapters run from the checkout, ahead of anything of their names.
  const char* path = std::getenv("PATH");
  const std::string search = test::source_dir() + "/adapters:" + (path ? path : "/usr/bin:/bin");

  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.archiver);
    if (!file_exists(k.needs)) {
      ADD_FAILURE() << k.needs << " is not installed (scripts/setup installs it)";
      continue;
    }
    configure(k.archiver);
    test::RunOptions opts;
    opts.cwd = dir.path();
    opts.env["PATH"] = search;
    opts.env["TERM"] = "dumb";
    RunResult r = test::run({test::program("quilldex")}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(file_exists(dir.file("MASTER.LST")));
    std::string archive = find_ignoring_case(k.archive);
    ASSERT_NE(archive, "");

    test::RunOptions here;
    here.cwd = dir.path();
    RunResult l = test::run(with_archive(k.list, archive), here);
    EXPECT_EQ(l.status, 0) << l.out << l.err;
    EXPECT_NE(l.out.find("MASTER.LST"), std::string::npos) << l.out << l.err;

    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    RunResult x = test::run(with_archive(k.extract, archive), here);
    EXPECT_EQ(x.status, 0) << x.out << x.err;
    EXPECT_EQ(test::list_dir(dir.file("out")), std::vector<std::string>{"MASTER.LST"});
    EXPECT_EQ(without_updated_line(read_file(dir.file("out/MASTER.LST"))),
              without_updated_line(list));
    std::filesystem::remove_all(dir.file("out"));
    ASSERT_EQ(::unlink(dir.file(archive).c_str()), 0);
  }
}

// The programs as a package installs them, below a prefix in the build
// directory (so that a cross build's emulator runs them too):
// bin/quilldex, a copy of the built program, and libexec/quilldex/ with
// the adapters of adapters/. Removed with everything in it.
struct InstalledCopy {
  std::string prefix;

  InstalledCopy() {
    std::string tmpl = test::build_dir() + "/installed.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    prefix = tmpl;
    namespace fs = std::filesystem;
    fs::create_directories(prefix + "/bin");
    fs::create_directories(adapters());
    fs::copy_file(test::program("quilldex"), quilldex());
    for (const char* a : {"pkzip", "lha", "arj"})
      fs::copy_file(test::source_dir() + "/adapters/" + a, adapters() + "/" + a);
  }
  ~InstalledCopy() {
    std::error_code ec;
    if (!prefix.empty()) std::filesystem::remove_all(prefix, ec);
  }
  InstalledCopy(const InstalledCopy&) = delete;
  InstalledCopy& operator=(const InstalledCopy&) = delete;
  std::string quilldex() const { return prefix + "/bin/quilldex"; }
  std::string adapters() const { return prefix + "/libexec/quilldex"; }
};

// A DOS board on drive C: whose list is C:\BBS\MASTER.TXT, and the run of a
// program on it with Debian's archivers first on PATH and no adapter there.
struct DosBoardArchiver : ::testing::Test {
  ScratchDir dir;
  std::string drive = dir.file("drive");

  void SetUp() override {
    std::filesystem::create_directories(drive + "/BBS");
    std::filesystem::create_directories(drive + "/UTIL");
    write_file(drive + "/BBS/FILES.FMS", read_file(fixture("FILES.FMS")));
    write_file(drive + "/BBS/DIRS.TXT", read_file(fixture("DIRS.TXT")));
  }
  void configure(const std::string& archiver) {
    write_file(drive + "/BBS/QUILLDEX.CFG",
               "C:\\BBS\\FILES.FMS\r\nC:\\BBS\\DIRS.TXT\r\nC:\\BBS\\MASTER.TXT\r\nTest Board\r\n"
               "A\r\nN\r\n\r\n\r\n" +
                   archiver + "\r\n");
  }
  RunResult run(const std::string& program, std::vector<std::string> args = {}) {
    test::RunOptions opts;
    opts.cwd = dir.path();
    opts.env["PATH"] = "/usr/bin:/bin";
    opts.env["TERM"] = "dumb";
    opts.env["QUILLDEX_DRIVE_C"] = drive;
    opts.env["SOURCE_DATE_EPOCH"] = "733622400";
    args.insert(args.begin(), program);
    args.push_back("C:\\BBS\\QUILLDEX.CFG");
    return test::run(args, opts);
  }
};

// PKZIP, LHA and ARJ by their DOS names run the adapters installed with
// the program, not Debian's programs of those names first on PATH: each
// makes the archive the run looks for, in its own capitals, which the
// kind's real unpacker turns into the list alone; and --check has nothing
// to say about them.
TEST_F(DosBoardArchiver, DosNamesRunTheAdaptersInstalledWithTheProgram) {
  InstalledCopy installed;
  ASSERT_FALSE(installed.prefix.empty());
  configure("");
  RunResult plain = run(installed.quilldex());
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string list = read_file(drive + "/BBS/MASTER.TXT");
  ASSERT_EQ(::unlink((drive + "/BBS/MASTER.TXT").c_str()), 0);

  struct Kind {
    const char* archiver;  // line 9
    const char* kind;      // its adapter's name
    const char* archive;   // the file the run makes, exactly
    const char* needs;
    std::vector<std::string> extract;  // into out/, "%" for the archive
  };
  const Kind kinds[] = {
      {"PKZIP", "pkzip", "MASTER.ZIP", "/usr/bin/unzip", {"/usr/bin/unzip", "%", "-d", "out"}},
      {"lha", "lha", "MASTER.LZH", "/usr/bin/jlha", {"/usr/bin/jlha", "xw=out", "%"}},
      {"C:\\UTIL\\ARJ.EXE",
       "arj",
       "MASTER.ARJ",
       "/usr/bin/arj",
       {"/usr/bin/arj", "e", "-y", "%", "out/"}},
      {"pkzip.exe", "pkzip", "MASTER.ZIP", "/usr/bin/unzip", {"/usr/bin/unzip", "%", "-d", "out"}},
  };
  const std::vector<std::string> inputs = {"DIRS.TXT", "FILES.FMS", "QUILLDEX.CFG"};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.archiver);
    if (!file_exists(k.needs)) {
      ADD_FAILURE() << k.needs << " is not installed (scripts/setup installs it)";
      continue;
    }
    configure(k.archiver);
    RunResult check = run(installed.quilldex(), {"--check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    std::string kind_upper = k.kind;
    for (char& c : kind_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(check.out, "no findings\nline 9 of C:\\BBS\\QUILLDEX.CFG runs " +
                             installed.adapters() + "/" + k.kind +
                             ", the adapter installed with quilldex for " + kind_upper + "\n");

    RunResult r = run(installed.quilldex());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> want = inputs;
    want.push_back(k.archive);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(test::list_dir(drive + "/BBS"), want);

    std::vector<std::string> extract = k.extract;
    for (std::string& a : extract)
      if (a == "%") a = drive + "/BBS/" + k.archive;
    test::RunOptions here;
    here.cwd = dir.path();
    RunResult x = test::run(extract, here);
    EXPECT_EQ(x.status, 0) << x.out << x.err;
    EXPECT_EQ(test::list_dir(dir.file("out")), std::vector<std::string>{"MASTER.TXT"});
    EXPECT_EQ(read_file(dir.file("out/MASTER.TXT")), list);
    std::filesystem::remove_all(dir.file("out"));
    ASSERT_EQ(::unlink((drive + "/BBS/" + k.archive).c_str()), 0);
  }
}

// --check says when the program line 9 runs is one of Debian's archivers
// whose archive is not what the run looks for, and what to write instead:
// with the adapters installed beside the program, the kind's name alone.
TEST_F(DosBoardArchiver, CheckNamesDebiansArchiversThatMakeAnotherArchive) {
  for (const char* needs : {"/usr/bin/jlha", "/usr/bin/arj"})
    if (!file_exists(needs)) GTEST_SKIP() << needs << " is not installed";
  InstalledCopy installed;
  ASSERT_FALSE(installed.prefix.empty());
  const std::string line = "C:\\BBS\\QUILLDEX.CFG line 9: archiver ";
  const std::string not_installed =
      " adapter (the package puts it in /usr/libexec/quilldex) and name it on the line\n";
  struct Case {
    std::string archiver, program, out;
  };
  const Case cases[] = {
      // Without adapters beside the program, a DOS name is Debian's program
      // on PATH.
      {"arj", test::program("quilldex"),
       line +
           "arj runs /usr/bin/arj, Debian's arj, which names the archive C:\\BBS\\MASTER.arj, "
           "not C:\\BBS\\MASTER.ARJ, and stores the list under its full path; install "
           "quilldex's ARJ" +
           not_installed},
      {"lha", test::program("quilldex"),
       line +
           "lha runs /usr/bin/lha (/usr/bin/jlha), jlha-utils' lha, which names the archive "
           "C:\\BBS\\MASTER, without the .LZH of C:\\BBS\\MASTER.LZH that the run looks for; "
           "install quilldex's LHA" +
           not_installed},
      // A path that names the program runs it, adapters or not.
      {"/usr/bin/arj", installed.quilldex(),
       line +
           "/usr/bin/arj runs /usr/bin/arj, Debian's arj, which names the archive "
           "C:\\BBS\\MASTER.arj, not C:\\BBS\\MASTER.ARJ, and stores the list under its full "
           "path; write ARJ alone on the line, which runs the adapter " +
           installed.adapters() + "/arj\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archiver + " by " + c.program);
    configure(c.archiver);
    RunResult r = run(c.program, {"--check"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(test::list_dir(drive + "/BBS"),
              (std::vector<std::string>{"DIRS.TXT", "FILES.FMS", "QUILLDEX.CFG"}));
  }
}

// The status panel's interior on the terminal: rows 9-14, columns 2-75
// from 0.
bool in_window(int row, int col) {
  return row >= 9 && row <= 14 && col >= 2 && col <= 75;
}

std::string row_text(const test::TermScreen& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += s[row][c].ch;
  return out;
}

// Runs quilldex in a tmux pane with the holding stand-in as PKZIP and
// returns the screen while the stand-in waits; then lets it finish.
struct HeldRun {
  test::TermScreen screen;
  int status = -1;
};

HeldRun held_run(Board& b, bool quiet) {
  HeldRun h;
  test::TmuxOptions opts;
  opts.cwd = b.dir.path();
  // The pane's PATH is the server's, whatever -e says: env sets it.
  const char* path = std::getenv("PATH");
  std::vector<std::string> argv = {
      "/usr/bin/env", "PATH=" + b.dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin")};
  if (quiet) argv.push_back("HOLD_QUIET=1");
  for (const std::string& w : test::through_emulator({test::program("quilldex")})) {
    argv.push_back(w);
  }
  test::TmuxSession tmux(argv, opts);
  if (!tmux.started()) return h;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!file_exists(b.dir.file("HELD")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(file_exists(b.dir.file("HELD"))) << tmux.capture_text();
  // The output is shown by now; wait until the pane shows it too.
  std::string last;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string now = tmux.capture_escapes();
    if (now == last) break;
    last = now;
  }
  h.screen = tmux.capture_cells();
  write_file(b.dir.file("GO"), "");
  h.status = tmux.wait_exit();
  return h;
}

TEST_F(Board, ArchiverOutputShowsOnlyInsideTheStatusPanel) {
  if (test::tmux_path().empty()) GTEST_SKIP() << "tmux is not installed";
  stand_in("HOLDZIP", "PKZIP");
  configure("PKZIP");
  HeldRun quiet = held_run(*this, true);
  ASSERT_EQ(quiet.status, 0);
  ASSERT_EQ(::unlink(dir.file("HELD").c_str()), 0);
  ASSERT_EQ(::unlink(dir.file("GO").c_str()), 0);
  ASSERT_EQ(::unlink(dir.file("MASTER.ZIP").c_str()), 0);
  HeldRun shown = held_run(*this, false);
  ASSERT_EQ(shown.status, 0);
  EXPECT_FALSE(file_exists(dir.file("MASTER.LST")));
  EXPECT_TRUE(file_exists(dir.file("MASTER.ZIP")));
  ASSERT_EQ(shown.screen.size(), 25u);
  ASSERT_EQ(quiet.screen.size(), 25u);

  // Inside: the stand-in's lines after tab, backspaces and the lone CR, in
  // white on cyan; the rows below blank.
  const std::string want[6] = {
      "Stand-in ZIP    v1.0", "Adding: MASTER.LST  done", "100%ent 10%", "", "", ""};
  for (int r = 0; r < 6; ++r) {
    std::string line = want[r] + std::string(74 - want[r].size(), ' ');
    EXPECT_EQ(row_text(shown.screen, 9 + r, 2, 75), line) << "window row " << r;
    for (int c = 2; c <= 75; ++c) {
      EXPECT_EQ(shown.screen[9 + r][c].bg, 6) << r << "," << c;
      EXPECT_EQ(shown.screen[9 + r][c].fg, 15) << r << "," << c;
    }
  }
  // Outside: cell for cell what the run without output shows, frames,
  // shadows and backdrop included.
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      if (in_window(r, c)) continue;
      const test::TermCell& a = shown.screen[r][c];
      const test::TermCell& q = quiet.screen[r][c];
      EXPECT_TRUE(a.ch == q.ch && a.fg == q.fg && a.bg == q.bg && a.blink == q.blink)
          << "cell " << c << "," << r << ": " << a.ch << " vs " << q.ch;
    }
  }
  EXPECT_EQ(
      row_text(quiet.screen, 8, 1, 76), "╔" + [] {
        std::string s;
        for (int i = 0; i < 74; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(row_text(quiet.screen, 12, 1, 1), "║");
  EXPECT_EQ(row_text(quiet.screen, 12, 76, 76), "║");
}

}  // namespace
}  // namespace qx
