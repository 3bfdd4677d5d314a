// The archiver adapters of adapters/: the archive name they make, names
// that look like options, updating an archive without leaving anything
// beside it, and what they say and return when the command line or a file
// is wrong or the archiver fails; then each adapter as line 9 of a DOS
// board's configuration, its archive unpacked by Debian's own unpacker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

using test::file_exists;
using test::read_file;
using test::RunResult;
using test::write_file;

namespace fs = std::filesystem;

std::string adapter(const std::string& name) {
  return test::source_dir() + "/adapters/" + name;
}

// Whether an archiver's listing shows name as a word of its own: a stored
// path would show as dir/name.
bool lists_name(const std::string& listing, const std::string& name) {
  for (std::size_t at = listing.find(name); at != std::string::npos;
       at = listing.find(name, at + 1)) {
    bool starts = at == 0 || listing[at - 1] == ' ' || listing[at - 1] == '\n';
    std::size_t end = at + name.size();
    bool ends = end == listing.size() || listing[end] == ' ' || listing[end] == '\n';
    if (starts && ends) return true;
  }
  return false;
}

// Every file and directory below dir, by its path relative to dir.
std::set<std::string> tree(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(e.path(), dir).string());
  }
  return names;
}

struct Adapters : ::testing::Test {
  test::ScratchDir dir;
  void SetUp() override {
    test::write_file(dir.file("LIST.TXT"), "the list\r\n");
    test::write_file(dir.file("-dash.txt"), "dash\r\n");
    test::write_file(dir.file("!bang.txt"), "bang\r\n");
  }
  RunResult run(const std::vector<std::string>& argv) {
    test::RunOptions opts;
    opts.cwd = dir.path();
    return test::run(argv, opts);
  }
};

TEST_F(Adapters, ArchiveNameGetsTheKindsExtensionWhenItHasNone) {
  struct Case {
    std::vector<std::string> argv;
    const char* needs;
    const char* made;               // relative to the scratch directory
    const char* stored;             // the name in the archive
    std::vector<std::string> list;  // the archiver's list command
  };
  const Case cases[] = {
      {{adapter("pkzip"), "-a", "M", "LIST.TXT"},
       "/usr/bin/zip",
       "M.ZIP",
       "LIST.TXT",
       {"/usr/bin/unzip", "-l", "M.ZIP"}},
      {{adapter("pkzip"), "-a", "sub.d/M.OLD", "LIST.TXT"},
       "/usr/bin/zip",
       "sub.d/M.OLD",
       "LIST.TXT",
       {"/usr/bin/unzip", "-l", "sub.d/M.OLD"}},
      {{adapter("pkzip"), "-a", "-odd", "-dash.txt"},
       "/usr/bin/zip",
       "-odd.ZIP",
       "-dash.txt",
       {"/usr/bin/unzip", "-l", "./-odd.ZIP"}},
      {{adapter("lha"), "a", "sub.d/M", dir.file("LIST.TXT")},
       "/usr/bin/jlha",
       "sub.d/M.LZH",
       "LIST.TXT",
       {"/usr/bin/lha", "l", "sub.d/M.LZH"}},
      {{adapter("arj"), "a", "M", "LIST.TXT"},
       "/usr/bin/arj",
       "M.ARJ",
       "LIST.TXT",
       {"/usr/bin/arj", "v", "M.ARJ"}},
      {{adapter("arj"), "a", "sub.d/M", dir.file("LIST.TXT")},
       "/usr/bin/arj",
       "sub.d/M.ARJ",
       "LIST.TXT",
       {"/usr/bin/arj", "v", "sub.d/M.ARJ"}},
      {{adapter("arj"), "a", "sub.d/A.OLD", "LIST.TXT"},
       "/usr/bin/arj",
       "sub.d/A.OLD",
       "LIST.TXT",
       {"/usr/bin/arj", "v", "sub.d/A.OLD"}},
      // arj reads "-" as a switch and "!" as a file of names.
      {{adapter("arj"), "a", "-odd", "-dash.txt"},
       "/usr/bin/arj",
       "-odd.ARJ",
       "-dash.txt",
       {"/usr/bin/arj", "v", "./-odd.ARJ"}},
      {{adapter("arj"), "a", "!odd", "!bang.txt"},
       "/usr/bin/arj",
       "!odd.ARJ",
       "!bang.txt",
       {"/usr/bin/arj", "v", "./!odd.ARJ"}},
  };
  std::filesystem::create_directories(dir.file("sub.d"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    if (!file_exists(c.needs)) {
      ADD_FAILURE() << c.needs << " is not installed (scripts/setup installs it)";
      continue;
    }
    RunResult r = run(c.argv);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(file_exists(dir.file(c.made)));
    RunResult l = run(c.list);
    // Stored under its own name, without directories.
    const std::string stored = c.stored;
    EXPECT_TRUE(lists_name(l.out, stored)) << l.out << l.err;
    EXPECT_EQ(l.out.find("/" + stored), std::string::npos) << l.out;
  }
}

// The lha adapter adds each file from its own directory: a CDPATH in the
// environment must not send it to a directory of the same name elsewhere,
// whose file would be archived in the list's place.
TEST_F(Adapters, LhaArchivesTheNamedFileWhateverCdpathSays) {
  ASSERT_TRUE(file_exists("/usr/bin/jlha"))
      << "jlha-utils is not installed (scripts/setup installs it)";
  std::filesystem::create_directories(dir.file("sub.d"));
  std::filesystem::create_directories(dir.file("decoy/sub.d"));
  std::filesystem::create_directories(dir.file("out"));
  test::write_file(dir.file("sub.d/LIST.TXT"), "the list\r\n");
  test::write_file(dir.file("decoy/sub.d/LIST.TXT"), "decoy\r\n");
  test::RunOptions opts;
  opts.cwd = dir.path();
  opts.env["CDPATH"] = dir.file("decoy");
  RunResult r = test::run({adapter("lha"), "a", "M", "sub.d/LIST.TXT"}, opts);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("decoy"), std::string::npos) << r.out;
  opts.cwd = dir.file("out");
  opts.env.clear();
  RunResult x = test::run({"/usr/bin/jlha", "x", dir.file("M.LZH")}, opts);
  ASSERT_EQ(x.status, 0) << x.out << x.err;
  EXPECT_EQ(test::read_file(dir.file("out/LIST.TXT")), "the list\r\n");
}

TEST_F(Adapters, WrongCallsAndFailuresEndWithAMessageAndTheirStatus) {
  struct Case {
    std::vector<std::string> argv;
    int status;
    const char* err;  // what standard error must hold
    const char* out;  // what standard output must hold (zip reports there)
  };
  const Case cases[] = {
      {{adapter("pkzip")}, 2, "usage: pkzip -a ARCHIVE FILE...\n", ""},
      {{adapter("pkzip"), "a", "M", "LIST.TXT"}, 2, "usage: pkzip -a ARCHIVE FILE...\n", ""},
      {{adapter("lha"), "a", "M"}, 2, "usage: lha a ARCHIVE FILE...\n", ""},
      {{adapter("lha"), "-a", "M", "LIST.TXT"}, 2, "usage: lha a ARCHIVE FILE...\n", ""},
      {{adapter("lha"), "a", "M", "NOSUCH.TXT"}, 1, "lha: cannot read NOSUCH.TXT\n", ""},
      {{adapter("lha"), "a", "NODIR/M", "LIST.TXT"},
       1,
       "lha: cannot make a working directory in ",
       ""},  // jlha itself would say 0
      // zip's own statuses: 12 nothing to do, 15 the archive cannot be written.
      {{adapter("pkzip"), "-a", "M", "NOSUCH.TXT"}, 12, "", "zip error: Nothing to do!"},
      {{adapter("pkzip"), "-a", "NODIR/M", "LIST.TXT"}, 15, "", "zip error: Could not create"},
      {{adapter("arj")}, 2, "usage: arj a ARCHIVE FILE...\n", ""},
      {{adapter("arj"), "-a", "M", "LIST.TXT"}, 2, "usage: arj a ARCHIVE FILE...\n", ""},
      {{adapter("arj"), "x", "M", "LIST.TXT"}, 2, "usage: arj a ARCHIVE FILE...\n", ""},
      // arj's own statuses: 1 a file not found, 6 the archive cannot be
      // opened, 9 no ARJ archive.
      {{adapter("arj"), "a", "M", "NOSUCH.TXT"}, 1, "", "Can't find ./NOSUCH.TXT"},
      {{adapter("arj"), "a", "NODIR/M", "LIST.TXT"}, 6, "", "Can't open ./NODIR/M.ARJ"},
      {{adapter("arj"), "a", "JUNK.ARJ", "LIST.TXT"}, 9, "", "is not an ARJ archive"},
  };
  write_file(dir.file("JUNK.ARJ"), "not an archive\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] + " " + c.argv.back() : c.argv[0]);
    RunResult r = run(c.argv);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  EXPECT_FALSE(file_exists(dir.file("M.LZH")));
  EXPECT_FALSE(file_exists(dir.file("M.ZIP")));
  EXPECT_FALSE(file_exists(dir.file("M.ARJ")));
  EXPECT_EQ(read_file(dir.file("JUNK.ARJ")), "not an archive\r\n");
}

// Each adapter, its archives' extension, and Debian's unpacker for them,
// which recreates the directories an entry is stored under.
struct Kind {
  const char* adapter;
  const char* ext;
  std::vector<std::string> needs;   // the archiver the adapter runs, the unpacker
  std::vector<std::string> unpack;  // the unpacker's command; the archive follows
};
const Kind kinds[] = {
    {"pkzip", "ZIP", {"/usr/bin/zip", "/usr/bin/unzip"}, {"/usr/bin/unzip", "-q"}},
    {"lha", "LZH", {"/usr/bin/jlha"}, {"/usr/bin/jlha", "x"}},
    {"arj", "ARJ", {"/usr/bin/arj"}, {"/usr/bin/arj", "x", "-y"}},
};

bool installed(const Kind& k) {
  for (const std::string& p : k.needs) {
    if (!file_exists(p)) {
      ADD_FAILURE() << p << " is not installed (scripts/setup installs it)";
      return false;
    }
  }
  return true;
}

// Unpacks archive into the directory into with the kind's unpacker.
RunResult unpack(const Kind& k, const std::string& archive, const std::string& into) {
  std::vector<std::string> argv = k.unpack;
  argv.push_back(archive);
  test::RunOptions opts;
  opts.cwd = into;
  return test::run(argv, opts);
}

// A second file added to an archive joins the first, the archive keeps its
// permission bits, and nothing appears beside it: a file of the board's
// own that has the name of jlha's backup, M.bak, stays as it was.
TEST_F(Adapters, UpdatingAnArchiveKeepsItAndLeavesNothingBesideIt) {
  test::write_file(dir.file("OTHER.TXT"), "the other\r\n");
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.adapter);
    if (!installed(k)) continue;
    const std::string archive = std::string("M.") + k.ext;
    const std::string sw = k.adapter == std::string("pkzip") ? "-a" : "a";
    test::write_file(dir.file("M.bak"), "the board's own\r\n");
    RunResult first = run({adapter(k.adapter), sw, "M", "LIST.TXT"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_EQ(::chmod(dir.file(archive).c_str(), 0640), 0);
    RunResult second = run({adapter(k.adapter), sw, "M", "OTHER.TXT"});
    ASSERT_EQ(second.status, 0) << second.out << second.err;

    const std::vector<std::string> names = test::list_dir(dir.path());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"!bang.txt", "-dash.txt", "LIST.TXT", "OTHER.TXT", "M.bak",
                                     archive}));
    EXPECT_EQ(read_file(dir.file("M.bak")), "the board's own\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(archive).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    test::ScratchDir out;
    RunResult u = unpack(k, dir.file(archive), out.path());
    ASSERT_EQ(u.status, 0) << u.out << u.err;
    EXPECT_EQ(tree(out.path()), (std::set<std::string>{"LIST.TXT", "OTHER.TXT"}));
    EXPECT_EQ(read_file(out.file("LIST.TXT")), "the list\r\n");
    EXPECT_EQ(read_file(out.file("OTHER.TXT")), "the other\r\n");
    ASSERT_EQ(::unlink(dir.file(archive).c_str()), 0);
  }
}

// True when a process of the process group `group` runs cp.
bool copy_running(pid_t group) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;  // gone meanwhile
    // pid (comm) state ppid pgrp ...
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos ||
        stat.substr(stat.find('(') + 1, close - stat.find('(') - 1) != "cp")
      continue;
    int ppid = 0, pgrp = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 &&
        pgrp == group)
      return true;
  }
  return false;
}

// The lha adapter works in a directory of its own beside the archive; a
// signal while it works (here while it copies an old archive that is a
// FIFO nobody writes, which holds it) removes that directory too.
TEST_F(Adapters, LhaEndedBySignalLeavesNothingBesideTheArchive) {
  ASSERT_EQ(::mkfifo(dir.file("M.LZH").c_str(), 0644), 0);
  test::RunOptions opts;
  opts.cwd = dir.path();
  test::RunningProgram p({adapter("lha"), "a", "M", "LIST.TXT"}, opts);
  auto working = [&] {
    for (const std::string& name : test::list_dir(dir.path()))
      if (name.starts_with(".lha.")) return true;
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!working() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(working()) << "the adapter made no working directory";
  // The signal goes once cp runs: a child caught between the shell's fork
  // and its exec would take the shell's trap for its own and then block on
  // the FIFO, with the shell waiting for it.
  while (!copy_running(p.pid()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(copy_running(p.pid())) << "the adapter never began its copy";
  ASSERT_EQ(::kill(-p.pid(), SIGTERM), 0);
  RunResult r = p.wait();
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(test::list_dir(dir.path()),
            (std::vector<std::string>{"!bang.txt", "-dash.txt", "LIST.TXT", "M.LZH"}));
}

// A board from DOS: drive C: is a scratch directory (with a blank in its
// name) holding the board of examples/dosboard/ and the adapters linked as
// C:\UTIL\PKZIP.EXE, LHA.EXE and ARJ.EXE; the list is written deep below
// C:\BBS, in a directory of its own.
struct DosBoardArchives : ::testing::Test {
  test::ScratchDir scratch;
  std::string drive = scratch.file("drive c");
  std::string work = scratch.file("work");  // the runs' working directory

  void SetUp() override {
    fs::copy(test::source_dir() + "/examples/dosboard", drive, fs::copy_options::recursive);
    fs::create_directories(work);
    fs::create_directories(drive + "/UTIL");
    fs::create_directories(drive + "/BBS/LISTS/PLAIN");
    for (const char* name : {"pkzip", "lha", "arj"}) {
      std::string exe = name;
      for (char& c : exe) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      fs::create_symlink(adapter(name), drive + "/UTIL/" + exe + ".EXE");
    }
  }
  // Runs quilldex on a configuration titled title whose list is
  // C:\BBS\LISTS\<area>\MASTER.TXT and whose line 9 is archiver, with
  // search_path as PATH unless it is empty.
  RunResult run(const std::string& title, const std::string& area, const std::string& archiver,
                const std::string& search_path) {
    write_file(drive + "/BBS/QDX.CFG",
               "C:\\BBS\\FILES1.FMS\r\nC:\\BBS\\QUILLDEX.DIR\r\nC:\\BBS\\LISTS\\" + area +
                   "\\MASTER.TXT\r\n" + title +
                   "\r\nA\r\nN\r\nC:\\BBS\\HEADER.TXT\r\nC:\\BBS\\FOOTER.TXT\r\n" + archiver +
                   "\r\n0,32767\r\n");
    test::RunOptions opts;
    opts.cwd = work;
    opts.env = {{"QUILLDEX_DRIVE_C", drive}, {"TERM", "dumb"}, {"SOURCE_DATE_EPOCH", "733622400"}};
    if (!search_path.empty()) opts.env["PATH"] = search_path;
    opts.unset_env = {"QUILLDEX_DRIVE_c"};
    return test::run({test::program("quilldex"), "C:\\BBS\\QDX.CFG"}, opts);
  }
};

// Two nights of each adapter as line 9: each night the list's directory
// holds the archive BASE.ZIP, BASE.LZH or BASE.ARJ and nothing else (no
// list, no backup), and the archive unpacks into an empty directory to
// exactly the list of that night, under its bare name, byte for byte.
TEST_F(DosBoardArchives, EachAdapterLeavesAnArchiveThatUnpacksToTheList) {
  const char* path = std::getenv("PATH");
  const std::string adapters_first =
      test::source_dir() + "/adapters:" + (path ? path : "/usr/bin:/bin");
  struct Case {
    const char* line9;
    const Kind& kind;
    std::string search_path;  // empty: the environment's
  };
  const Case cases[] = {
      {"C:\\UTIL\\PKZIP.EXE", kinds[0], ""},
      {"C:\\UTIL\\LHA.EXE", kinds[1], ""},
      {"C:\\UTIL\\ARJ.EXE", kinds[2], ""},
      // Found on PATH by its name, the arj adapter must not find itself.
      {"arj", kinds[2], adapters_first},
  };
  const std::string nightly = drive + "/BBS/LISTS/NIGHTLY";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line9);
    if (!installed(c.kind)) continue;
    fs::remove_all(nightly);
    fs::create_directories(nightly);
    const std::string archive = std::string("MASTER.") + c.kind.ext;
    for (const char* title : {"Night Owl BBS - first night", "Night Owl BBS - second night"}) {
      SCOPED_TRACE(title);
      RunResult plain = run(title, "PLAIN", "", "");
      ASSERT_EQ(plain.status, 0) << plain.err;
      const std::string list = read_file(drive + "/BBS/LISTS/PLAIN/MASTER.TXT");

      RunResult r = run(title, "NIGHTLY", c.line9, c.search_path);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(test::list_dir(nightly), std::vector<std::string>{archive});
      EXPECT_EQ(test::list_dir(work), std::vector<std::string>{});

      test::ScratchDir out;
      RunResult u = unpack(c.kind, nightly + "/" + archive, out.path());
      ASSERT_EQ(u.status, 0) << u.out << u.err;
      EXPECT_EQ(tree(out.path()), std::set<std::string>{"MASTER.TXT"});
      EXPECT_EQ(read_file(out.file("MASTER.TXT")), list);
    }
  }
}

}  // namespace
}  // namespace qx
