// quilldex --fix end to end, on copies of the example board with an
// editor's slips in its FMS files: each slip alone undone byte for byte,
// all of them together against reviewed expected files, the lines that need
// a person left as they were, the refusals (a taken backup name, the lock
// held, a FIFO or directory in the chain), a symlink's target repaired in
// its place, the master list afterwards, and the faults of every step
// (under strace) each leaving whole files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

const char* const kFms[] = {"FILES1.FMS", "FILES2.FMS", "FILES3.FMS"};

std::string fixture(const std::string& name) {
  return test::source_dir() + "/tests/fixtures/fix/" + name;
}
std::string example(const std::string& name) {
  return read_file(test::source_dir() + "/examples/" + name);
}

test::RunOptions options(const ScratchDir& dir) {
  test::RunOptions opts;
  opts.cwd = dir.path();
  opts.env["TERM"] = "dumb";
  opts.env["SOURCE_DATE_EPOCH"] = "730000000";
  opts.env["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under ptrace (strace)
  opts.unset_env = {"QUILLDEX_DRIVE_C", "QUILLDEX_DRIVE_c"};
  return opts;
}

RunResult quilldex(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {test::build_dir() + "/quilldex"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run(argv, options(dir));
}

RunResult fix(const ScratchDir& dir) {
  return quilldex(dir, {"--fix"});
}

RunResult quillvet(const ScratchDir& dir, const std::string& file) {
  return test::run({test::build_dir() + "/quillvet", file}, options(dir));
}

// The CR LF lines of bytes (the last one without its end when it has none).
std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> v;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    v.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return v;
}
std::string join_crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}
// The bytes with line n (1-based) of their CR LF lines changed by edit.
std::string edit_line(const std::string& bytes, int n,
                      const std::function<void(std::string&)>& edit) {
  std::vector<std::string> lines = crlf_lines(bytes);
  edit(lines.at(static_cast<std::size_t>(n - 1)));
  return join_crlf(lines);
}
void rtrim(std::string& s) {
  s.erase(s.find_last_not_of(' ') + 1);
}
std::string replace_once(std::string s, const std::string& from, const std::string& to) {
  std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The lines of text, without their LF.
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

// Every file of the directory (hidden ones too) with its bytes.
std::map<std::string, std::string> snapshot(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : test::list_dir(dir.path())) {
    struct stat st;
    if (::lstat(dir.file(name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      files[name] = read_file(dir.file(name));
  }
  return files;
}

struct timespec mtime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}
void set_old_mtime(const std::string& path) {
  const struct timespec t[2] = {{730000000, 0}, {730000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// The example board with each FMS file as given (missing: the example's).
void make_board(const ScratchDir& dir, const std::map<std::string, std::string>& fms) {
  test::copy_example_board(dir);
  for (const auto& [name, bytes] : fms) write_file(dir.file(name), bytes);
  for (const char* f : kFms) set_old_mtime(dir.file(f));
}

// One slip alone: the file as the truth has it (the example's, or edited),
// the file as an editor left it, and what the fix says.
struct SlipCase {
  const char* name;
  const char* file;
  std::function<std::string(const std::string&)> truth;  // from the example's bytes
  std::function<std::string(const std::string&)> slip;   // from the truth
  std::string out;
};

std::string same(const std::string& b) {
  return b;
}

std::vector<SlipCase> slip_cases() {
  auto trim_line = [](int n) {
    return [n](const std::string& b) { return edit_line(b, n, rtrim); };
  };
  return {
      {"trimmed continuation line, TOP file, first of the chain", "FILES1.FMS", same, trim_line(5),
       "FILES1.FMS line 5: padded from 46 to 78 characters\n"
       "FILES1.FMS: repaired 1 line, backup FILES1.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"trimmed upload line, non-TOP file, later in the chain", "FILES2.FMS", same, trim_line(8),
       "FILES2.FMS line 8: padded from 34 to 78 characters\n"
       "FILES2.FMS: repaired 1 line, backup FILES2.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"chain's first line trimmed: the odd one", "FILES1.FMS", same, trim_line(1),
       "FILES1.FMS line 1: padded from 23 to 78 characters\n"
       "FILES1.FMS: repaired 1 line, backup FILES1.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"header of a later file trimmed", "FILES3.FMS", same, trim_line(1),
       "FILES3.FMS line 1: padded from 4 to 78 characters\n"
       "FILES3.FMS: repaired 1 line, backup FILES3.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"entry line shortened in front of its code", "FILES1.FMS", same,
       [](const std::string& b) { return replace_once(b, "player  GAM", "player GAM"); },
       "FILES1.FMS line 24: padded from 77 to 78 characters in front of its code GAM\n"
       "FILES1.FMS: repaired 1 line, backup FILES1.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"tab in an entry line", "FILES3.FMS", same,
       [](const std::string& b) { return replace_once(b, "NODEWTCH.ZIP    ", "NODEWTCH.ZIP\t"); },
       "FILES3.FMS line 13: tab at column 12 turned into blanks\n"
       "FILES3.FMS: repaired 1 line, backup FILES3.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"trailing blanks turned into tabs", "FILES3.FMS", same,
       [](const std::string& b) {
         return edit_line(b, 12, [](std::string& l) { l = l.substr(0, 45) + "\t\t\t\t      "; });
       },
       "FILES3.FMS line 12: tabs at columns 45, 48, 56 and 64 turned into blanks\n"
       "FILES3.FMS: repaired 1 line, backup FILES3.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"UTF-8 character, non-TOP file", "FILES2.FMS",
       [](const std::string& b) { return replace_once(b, "  Verifies", "  V\x82rifies"); },
       [](const std::string& b) { return replace_once(b, "V\x82rifies", "V\xC3\xA9rifies"); },
       "FILES2.FMS line 7: \xC3\xA9 (UTF-8) turned into code page 437 0x82\n"
       "FILES2.FMS: repaired 1 line, backup FILES2.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"byte-order mark on a later file", "FILES3.FMS", same,
       [](const std::string& b) { return "\xEF\xBB\xBF" + b; },
       "FILES3.FMS line 1: byte-order mark removed\n"
       "FILES3.FMS: repaired 1 line, backup FILES3.BAK\n"
       "repaired 1 line in 1 file\n"},
      {"LF line ends", "FILES2.FMS", same,
       [](const std::string& b) {
         std::string out;
         for (const std::string& l : crlf_lines(b)) out += l + "\n";
         return out;
       },
       "FILES2.FMS: 21 line ends turned into CR LF\n"
       "FILES2.FMS: repaired 21 lines, backup FILES2.BAK\n"
       "repaired 21 lines in 1 file\n"},
      {"last line without an end, Ctrl-Z after it", "FILES3.FMS",
       [](const std::string& b) { return b + "\x1A"; },
       [](const std::string& b) { return b.substr(0, b.size() - 3) + "\x1A"; },
       "FILES3.FMS line 18: CR LF added at its end\n"
       "FILES3.FMS: repaired 1 line, backup FILES3.BAK\n"
       "repaired 1 line in 1 file\n"},
  };
}

TEST(Fix, EachSlipAloneIsUndoneByteForByte) {
  for (const SlipCase& c : slip_cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string truth = c.truth(example(c.file));
    const std::string slipped = c.slip(truth);
    ASSERT_NE(slipped, truth);
    make_board(dir, {{c.file, slipped}});
    // --check says of each of its findings that --fix repairs it.
    for (const std::string& line : lines_of(quilldex(dir, {"--check"}).out)) {
      if (line != "no findings") {
        EXPECT_TRUE(line.ends_with(" (--fix repairs this)")) << line;
      }
    }
    const auto before = snapshot(dir);
    RunResult r = fix(dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The file as it was meant to be; its old bytes in the backup; nothing
    // else changed, nothing left beside them.
    auto after = snapshot(dir);
    EXPECT_EQ(after[c.file], truth);
    const std::string bak = std::string(c.file).substr(0, 6) + ".BAK";
    EXPECT_EQ(after[bak], slipped);
    after.erase(bak);
    after[c.file] = slipped;
    EXPECT_EQ(after, before);
    for (const char* f : kFms) {
      if (f != std::string(c.file)) {
        EXPECT_EQ(mtime(dir.file(f)).tv_sec, 730000000) << f;
      }
    }
    // Clean by both checkers; a second fix has nothing to do.
    RunResult vet = quillvet(dir, c.file);
    EXPECT_EQ(vet.status, 0) << vet.out;
    EXPECT_EQ(quilldex(dir, {"--check"}).out, "no findings\n");
    const auto fixed = snapshot(dir);
    RunResult again = fix(dir);
    EXPECT_EQ(again.out, "nothing to repair\n");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(snapshot(dir), fixed);
  }
}

// The board of tests/fixtures/fix/board: every slip of the table in the
// first (TOP) file and a later (non-TOP) one, two lines that need a
// person, the third file clean. It is the example board with three code
// page 437 lines (FILES1.FMS lines 19 and 21, FILES2.FMS line 13), as
// expected/ holds it, then: FILES1.FMS with a byte-order mark, its header
// (the chain's first line) and line 5 trimmed, a tab in entry line 10, line
// 15 trimmed to nothing, line 19 in UTF-8 and trimmed, line 21 in UTF-8,
// entry line 23 short of a blank in front of its code, line 14 ending in LF;
// FILES2.FMS with LF line ends, the last without one and a Ctrl-Z after it,
// line 4's blanks turned into tabs, line 13 in UTF-8, line 16 longer and an
// em dash on line 19. expected/FILES2.FMS keeps lines 16 and 19 as they were.
struct FixtureBoard : ::testing::Test {
  ScratchDir dir;
  std::string old1 = read_file(fixture("board/FILES1.FMS"));
  std::string old2 = read_file(fixture("board/FILES2.FMS"));
  void SetUp() override {
    make_board(dir, {{"FILES1.FMS", old1}, {"FILES2.FMS", old2}});
    ASSERT_EQ(::chmod(dir.file("FILES1.FMS").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(dir.file("FILES2.FMS").c_str(), 0604), 0);
  }
};

const char kFixtureOut[] =
    "FILES1.FMS line 1: byte-order mark removed; padded from 23 to 78 characters\n"
    "FILES1.FMS line 5: padded from 46 to 78 characters\n"
    "FILES1.FMS line 10: tab at column 12 turned into blanks\n"
    "FILES1.FMS line 15: padded from 0 to 78 characters\n"
    "FILES1.FMS line 19: \xE2\x94\x80 (UTF-8) turned into code page 437 0xC4 (4 times); padded "
    "from 13 to 78 characters\n"
    "FILES1.FMS line 21: \xC3\xA9 (UTF-8) turned into code page 437 0x82\n"
    "FILES1.FMS line 23: padded from 77 to 78 characters in front of its code GAM\n"
    "FILES1.FMS: 1 line end turned into CR LF\n"
    "FILES1.FMS: repaired 8 lines, backup FILES1.BAK\n"
    "FILES2.FMS line 4: tabs at columns 35, 40, 48, 56 and 64 turned into blanks\n"
    "FILES2.FMS line 13: \xC3\xBC (UTF-8) turned into code page 437 0x81\n"
    "FILES2.FMS line 16: 86 characters, more than the chain's 78: needs a person\n"
    "FILES2.FMS line 19: \xE2\x80\x94 (UTF-8 U+2014) has no code page 437 form: needs a person\n"
    "FILES2.FMS line 21: CR LF added at its end\n"
    "FILES2.FMS: 18 line ends turned into CR LF\n"
    "FILES2.FMS: repaired 19 lines, backup FILES2.BAK; 2 lines need a person\n"
    "repaired 27 lines in 2 files; 2 lines need a person (listed above)\n";

const char kFixtureAgain[] =
    "FILES2.FMS line 16: 86 characters, more than the chain's 78: needs a person\n"
    "FILES2.FMS line 19: \xE2\x80\x94 (UTF-8 U+2014) has no code page 437 form: needs a person\n"
    "FILES2.FMS: nothing repaired; 2 lines need a person\n"
    "2 lines need a person (listed above)\n";

TEST_F(FixtureBoard, EverySlipTogetherGivesTheReviewedFiles) {
  RunResult r = fix(dir);
  EXPECT_EQ(r.out, kFixtureOut);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir.file("FILES1.FMS")), read_file(fixture("expected/FILES1.FMS")));
  EXPECT_EQ(read_file(dir.file("FILES2.FMS")), read_file(fixture("expected/FILES2.FMS")));
  EXPECT_EQ(read_file(dir.file("FILES1.BAK")), old1);
  EXPECT_EQ(read_file(dir.file("FILES2.BAK")), old2);
  EXPECT_EQ(mode_of(dir.file("FILES1.FMS")), 0640u);
  EXPECT_EQ(mode_of(dir.file("FILES2.FMS")), 0604u);
  // The clean file is not written at all.
  EXPECT_EQ(read_file(dir.file("FILES3.FMS")), example("FILES3.FMS"));
  EXPECT_EQ(mtime(dir.file("FILES3.FMS")).tv_sec, 730000000);
  EXPECT_FALSE(test::file_exists(dir.file("FILES3.BAK")));
  for (const std::string& name : test::list_dir(dir.path())) EXPECT_NE(name[0], '.') << name;

  // The file with only mechanical slips checks okay; the chain has no
  // length or mark findings but the line left for a person.
  RunResult vet = quillvet(dir, "FILES1.FMS");
  EXPECT_EQ(vet.status, 0) << vet.out;
  EXPECT_NE(vet.out.find("file FILES1.FMS checks okay."), std::string::npos);
  RunResult check = quilldex(dir, {"--check"});
  EXPECT_EQ(check.out.find("FILES1.FMS"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("byte-order mark"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("FILES2.FMS line 16: 2 lines are not 78 characters"), std::string::npos)
      << check.out;

  // Run twice, nothing changes the second time.
  const auto fixed = snapshot(dir);
  const struct timespec t1 = mtime(dir.file("FILES1.FMS"));
  RunResult again = fix(dir);
  EXPECT_EQ(again.out, kFixtureAgain);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(snapshot(dir), fixed);
  EXPECT_EQ(mtime(dir.file("FILES1.FMS")).tv_nsec, t1.tv_nsec);
}

// A line that needs a person in a file with nothing else to repair: the
// file is not written, no backup is made.
TEST(Fix, FileWithOnlyLinesThatNeedAPersonIsNotWritten) {
  ScratchDir dir;
  const std::string odd = edit_line(example("FILES1.FMS"), 4, [](std::string& l) { l.resize(71); });
  make_board(dir, {{"FILES1.FMS", odd}});
  const RunResult check = quilldex(dir, {"--check"});
  EXPECT_NE(check.out.find("FILES1.FMS line 4: "), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("--fix repairs this"), std::string::npos) << check.out;
  const auto before = snapshot(dir);
  RunResult r = fix(dir);
  EXPECT_EQ(r.out,
            "FILES1.FMS line 4: entry line of 71 characters whose directory code is not in its "
            "columns (its last three characters \"993\" are no directory's code): needs a person\n"
            "FILES1.FMS: nothing repaired; 1 line needs a person\n"
            "1 line needs a person (listed above)\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(snapshot(dir), before);
  EXPECT_EQ(mtime(dir.file("FILES1.FMS")).tv_sec, 730000000);
}

// The list after the fix is the list of the board as it was meant to be;
// against the list before it, only the repaired lines differ, now whole.
TEST(Fix, MasterListShowsTheRepairedLinesWholeAndNothingElseChanges) {
  const std::string truth2 = replace_once(example("FILES2.FMS"), "  Verifies", "  V\x82rifies");
  const std::string slip1 = edit_line(example("FILES1.FMS"), 5, rtrim);
  const std::string slip2 = replace_once(truth2, "V\x82rifies", "V\xC3\xA9rifies");
  const std::string slip3 = edit_line(
      example("FILES3.FMS"), 12, [](std::string& l) { l = l.substr(0, 45) + "\t\t\t\t      "; });
  ScratchDir meant, dir;
  make_board(meant, {{"FILES2.FMS", truth2}});
  make_board(dir, {{"FILES1.FMS", slip1}, {"FILES2.FMS", slip2}, {"FILES3.FMS", slip3}});
  ASSERT_EQ(quilldex(meant, {}).status, 0);
  ASSERT_EQ(quilldex(dir, {}).status, 0);
  const std::vector<std::string> before = crlf_lines(read_file(dir.file("MASTER.TXT")));
  ASSERT_EQ(fix(dir).status, 0);
  ASSERT_EQ(quilldex(dir, {}).status, 0);
  const std::vector<std::string> after = crlf_lines(read_file(dir.file("MASTER.TXT")));
  EXPECT_EQ(after, crlf_lines(read_file(meant.file("MASTER.TXT"))));
  // The repaired lines as the list shows them: without code and trailing blanks.
  auto shown = [](const std::string& fms, int n) {
    std::string l = crlf_lines(fms).at(static_cast<std::size_t>(n - 1)).substr(0, 75);
    rtrim(l);
    return l;
  };
  std::vector<std::string> differ;
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    if (before[i] != after[i]) differ.push_back(after[i]);
  std::sort(differ.begin(), differ.end());
  // The trimmed line of the TOP file was listed whole already (a line
  // shorter than its file's lines has no code field to cut); NODEWTCH's
  // code stands under two directories, so its line is listed twice.
  std::vector<std::string> repaired = {shown(truth2, 7), shown(example("FILES3.FMS"), 12),
                                       shown(example("FILES3.FMS"), 12)};
  std::sort(repaired.begin(), repaired.end());
  EXPECT_EQ(differ, repaired);
}

TEST(Fix, TakenBackupNameRefusesThatFileAlone) {
  ScratchDir dir;
  const std::string slip1 = edit_line(example("FILES1.FMS"), 5, rtrim);
  const std::string slip2 = edit_line(example("FILES2.FMS"), 8, rtrim);
  make_board(dir, {{"FILES1.FMS", slip1}, {"FILES2.FMS", slip2}});
  // DOS names ignore case: a board's own files1.bak is that name too.
  write_file(dir.file("files1.bak"), "the sysop's own\r\n");
  RunResult r = fix(dir);
  EXPECT_EQ(r.out,
            "FILES1.FMS line 5: padded from 46 to 78 characters\n"
            "FILES1.FMS: not repaired, as the backup name files1.bak is taken; nothing in it was "
            "changed\n"
            "FILES2.FMS line 8: padded from 34 to 78 characters\n"
            "FILES2.FMS: repaired 1 line, backup FILES2.BAK\n"
            "repaired 1 line in 1 file; 1 file refused (said above)\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(read_file(dir.file("FILES1.FMS")), slip1);
  EXPECT_EQ(mtime(dir.file("FILES1.FMS")).tv_sec, 730000000);
  EXPECT_EQ(read_file(dir.file("files1.bak")), "the sysop's own\r\n");
  EXPECT_FALSE(test::file_exists(dir.file("FILES1.BAK")));
  EXPECT_EQ(read_file(dir.file("FILES2.FMS")), example("FILES2.FMS"));
}

TEST(Fix, LockOnTheWorkingDirectoryHeldFailsAtOnceAndChangesNothing) {
  ScratchDir dir;
  make_board(dir, {{"FILES1.FMS", edit_line(example("FILES1.FMS"), 5, rtrim)}});
  const auto before = snapshot(dir);
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // as a run holds it
  RunResult r = fix(dir);
  ::close(fd);
  char real[4096];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(r.err, std::string("quilldex --fix: Unable to lock working directory ") + real +
                       " : Resource temporarily unavailable\n"
                       "quilldex --fix: no file was repaired; every file is as it was\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(snapshot(dir), before);
}

// A real run holds the lock while its archiver works: a fix started then
// fails at once and changes nothing; once the run is over, the fix works.
TEST(Fix, FixDuringARunFailsAtOnce) {
  ScratchDir dir;
  const std::string slip1 = edit_line(example("FILES1.FMS"), 5, rtrim);
  make_board(dir, {{"FILES1.FMS", slip1}});
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  write_file(dir.file("bin/PKZIP"),
             read_file(test::source_dir() + "/tests/fixtures/archiver/HOLDZIP"));
  ASSERT_EQ(::chmod(dir.file("bin/PKZIP").c_str(), 0755), 0);
  write_file(dir.file("QUILLDEX.CFG"),
             edit_line(read_file(dir.file("QUILLDEX.CFG")), 9,
                       [&](std::string& l) { l = dir.file("bin/PKZIP"); }));
  test::RunOptions opts = options(dir);
  opts.env["HOLD_QUIET"] = "1";
  test::RunningProgram run({test::build_dir() + "/quilldex"}, opts);
  for (int i = 0; i < 400 && !test::file_exists(dir.file("HELD")); ++i) ::usleep(50000);
  ASSERT_TRUE(test::file_exists(dir.file("HELD"))) << "the run's archiver never started";
  RunResult r = fix(dir);
  write_file(dir.file("GO"), "");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("quilldex --fix: Unable to lock working directory "), std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir.file("FILES1.FMS")), slip1);
  EXPECT_FALSE(test::file_exists(dir.file("FILES1.BAK")));
  EXPECT_EQ(run.wait().status, 0);
  EXPECT_EQ(fix(dir).status, 0);
  EXPECT_EQ(read_file(dir.file("FILES1.FMS")), example("FILES1.FMS"));
}

TEST(Fix, FifoOrDirectoryInTheChainIsRefusedBeforeAnythingIsWritten) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "directory");
    ScratchDir dir;
    make_board(dir, {{"FILES1.FMS", edit_line(example("FILES1.FMS"), 5, rtrim)}});
    ASSERT_EQ(::unlink(dir.file("FILES3.FMS").c_str()), 0);
    if (fifo) {
      ASSERT_EQ(::mkfifo(dir.file("FILES3.FMS").c_str(), 0644), 0);
    } else {
      ASSERT_EQ(::mkdir(dir.file("FILES3.FMS").c_str(), 0755), 0);
    }
    const auto before = snapshot(dir);
    RunResult r = fix(dir);
    EXPECT_EQ(r.err, std::string("quilldex --fix: Unable to open FMS file FILES3.FMS : ") +
                         (fifo ? "Invalid argument" : "Is a directory") +
                         " (named by CH( in FILES2.FMS)\n"
                         "quilldex --fix: no file was repaired; every file is as it was\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(snapshot(dir), before);
  }
}

TEST(Fix, OtherOptionsWithFixAreAUsageError) {
  ScratchDir dir;
  make_board(dir, {{"FILES1.FMS", edit_line(example("FILES1.FMS"), 5, rtrim)}});
  const auto before = snapshot(dir);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fix", "--check"}, {"--html", "x.htm", "--fix"}}) {
    RunResult r = quilldex(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--fix takes no other option"), std::string::npos) << r.err;
  }
  EXPECT_EQ(snapshot(dir), before);
}

// A chain file that is a symlink: read through it, and its target repaired
// in its own directory with the backup beside it; the link stays.
TEST(Fix, SymlinkTargetIsRepairedInItsPlace) {
  ScratchDir dir;
  const std::string slip2 = edit_line(example("FILES2.FMS"), 8, rtrim);
  make_board(dir, {});
  ASSERT_EQ(::mkdir(dir.file("shelf").c_str(), 0755), 0);
  write_file(dir.file("shelf/PART2.FMS"), slip2);
  ASSERT_EQ(::unlink(dir.file("FILES2.FMS").c_str()), 0);
  ASSERT_EQ(::symlink("shelf/PART2.FMS", dir.file("FILES2.FMS").c_str()), 0);
  char real[4096];
  ASSERT_NE(::realpath(dir.file("shelf").c_str(), real), nullptr);
  RunResult r = fix(dir);
  EXPECT_EQ(r.out, std::string("FILES2.FMS line 8: padded from 34 to 78 characters\n"
                               "FILES2.FMS: repaired 1 line, backup ") +
                       real +
                       "/PART2.BAK\n"
                       "repaired 1 line in 1 file\n");
  EXPECT_EQ(r.status, 0);
  char target[4096] = {};
  ASSERT_GT(::readlink(dir.file("FILES2.FMS").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "shelf/PART2.FMS");
  EXPECT_EQ(read_file(dir.file("shelf/PART2.FMS")), example("FILES2.FMS"));
  EXPECT_EQ(read_file(dir.file("shelf/PART2.BAK")), slip2);
  EXPECT_FALSE(test::file_exists(dir.file("FILES2.BAK")));
}

// A board straight from DOS: every path a C:\ path, one CH( word in other
// letter case; the files are found and repaired through the drive mapping
// and named as the chain writes them.
TEST(Fix, DriveLetterPathsOfTheChain) {
  ScratchDir dir;
  const std::string bbs = dir.file("drive/BBS");
  ASSERT_EQ(::mkdir(dir.file("drive").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(bbs.c_str(), 0755), 0);
  for (const char* f : {"QUILLDEX.CFG", "FILES1.FMS", "FILES2.FMS", "FILES3.FMS"})
    write_file(bbs + "/" + f, read_file(test::source_dir() + "/examples/dosboard/BBS/" + f));
  write_file(bbs + "/QUILLDEX.DIR", example("QUILLDEX.DIR"));
  const std::string clean3 = read_file(bbs + "/FILES3.FMS");
  write_file(bbs + "/FILES3.FMS", edit_line(clean3, 4, rtrim));
  test::RunOptions opts = options(dir);
  opts.env["QUILLDEX_DRIVE_C"] = dir.file("drive");
  RunResult r =
      test::run({test::build_dir() + "/quilldex", "--fix", "C:\\BBS\\QUILLDEX.CFG"}, opts);
  EXPECT_EQ(r.out,
            "C:\\bbs\\Files3.fms line 4: padded from 37 to 78 characters\n"
            "C:\\bbs\\Files3.fms: repaired 1 line, backup C:\\bbs\\FILES3.BAK\n"
            "repaired 1 line in 1 file\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(bbs + "/FILES3.FMS"), clean3);
  EXPECT_EQ(read_file(bbs + "/FILES3.BAK"), edit_line(clean3, 4, rtrim));
}

bool have_strace() {
  return test::file_exists("/usr/bin/strace") &&
         test::through_emulator({test::build_dir() + "/quilldex"}).size() == 1;
}

RunResult traced_fix(const ScratchDir& dir, const std::vector<std::string>& how) {
  std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null"};
  argv.insert(argv.end(), how.begin(), how.end());
  argv.insert(argv.end(), {test::build_dir() + "/quilldex", "--fix"});
  return test::run(argv, options(dir));
}

struct FaultCase {
  const char* name;
  std::vector<std::string> how;
  std::string err;
  bool first_repaired = false;  // FILES1.FMS repaired before the failure
  int status = 2;
};

// Each step of writing FILES1.FMS, then FILES2.FMS, failing or ended by a
// signal: each file whole old or whole new, the old bytes in a backup
// exactly when the new ones are in place, nothing else left (but the
// hidden new file after SIGKILL), and the message naming what was repaired.
TEST(Fix, FaultAtEveryStepLeavesEachFileWhole) {
  if (!have_strace()) GTEST_SKIP() << "strace is needed, and no emulated build";
  const std::string none = "quilldex --fix: no file was repaired; every file is as it was\n";
  const std::string one =
      "quilldex --fix: repaired: FILES1.FMS (backup FILES1.BAK); every other file is as it was\n";
  const std::vector<FaultCase> cases = {
      {"full disk on write",
       {"-e", "trace=pwrite64", "-e", "inject=pwrite64:error=ENOSPC"},
       "quilldex --fix: Unable to write FMS file FILES1.FMS : No space left on device\n" + none},
      {"EIO on write",
       {"-e", "trace=pwrite64", "-e", "inject=pwrite64:error=EIO"},
       "quilldex --fix: Unable to write FMS file FILES1.FMS : Input/output error\n" + none},
      {"EIO on the new file's sync",
       {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"},
       "quilldex --fix: Unable to write FMS file FILES1.FMS : Input/output error\n" + none},
      {"ENOSPC on the sync of the backup's link",
       {"-e", "trace=fsync", "-e", "inject=fsync:error=ENOSPC:when=2"},
       "quilldex --fix: Unable to write FMS file FILES1.FMS : No space left on device\n" + none},
      {"EIO on the rename",
       {"-e", "trace=rename", "-e", "inject=rename:error=EIO:when=1"},
       "quilldex --fix: Unable to write FMS file FILES1.FMS : Input/output error\n" + none},
      {"EIO on the second file's rename",
       {"-e", "trace=rename", "-e", "inject=rename:error=EIO:when=2"},
       "quilldex --fix: Unable to write FMS file FILES2.FMS : Input/output error\n" + one,
       true},
      {"EIO reading a later file",
       {"-P", "@FILES2.FMS", "-e", "trace=read", "-e", "inject=read:error=EIO"},
       "quilldex --fix: Unable to read FMS file FILES2.FMS : Input/output error\n" + none},
      {"SIGTERM at the rename",
       {"-e", "trace=rename", "-e", "inject=rename:signal=SIGTERM:when=1"},
       "quilldex --fix: ended by SIGTERM\n" + one,
       true,
       128 + SIGTERM},
      {"SIGKILL at the rename",
       {"-e", "trace=rename", "-e", "inject=rename:signal=SIGKILL:when=1"},
       "",
       false,
       128 + SIGKILL},
  };
  const std::string truth1 = example("FILES1.FMS"), truth2 = example("FILES2.FMS");
  const std::string slip1 = edit_line(truth1, 5, rtrim), slip2 = edit_line(truth2, 8, rtrim);
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    make_board(dir, {{"FILES1.FMS", slip1}, {"FILES2.FMS", slip2}});
    auto expected = snapshot(dir);
    std::vector<std::string> how = c.how;  // "@NAME": the file's whole path
    for (std::string& w : how)
      if (w[0] == '@') w = dir.file(w.substr(1));
    RunResult r = traced_fix(dir, how);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    if (c.first_repaired) {
      expected["FILES1.FMS"] = truth1;
      expected["FILES1.BAK"] = slip1;
    }
    auto after = snapshot(dir);
    if (c.status == 128 + SIGKILL) {
      // Killed between the backup's link and the rename: the old file
      // under both names, the whole new one hidden beside them.
      EXPECT_EQ(after["FILES1.BAK"], slip1);
      expected["FILES1.BAK"] = slip1;
      for (auto it = after.begin(); it != after.end();) {
        if (it->first.rfind(".FILES1.FMS.fix.", 0) == 0) {
          EXPECT_EQ(it->second, truth1);
          it = after.erase(it);
        } else {
          ++it;
        }
      }
    }
    EXPECT_EQ(after, expected);
    // A fix afterwards finishes the work.
    RunResult again = fix(dir);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(read_file(dir.file("FILES1.FMS")), truth1);
    EXPECT_EQ(read_file(dir.file("FILES2.FMS")), truth2);
    EXPECT_EQ(read_file(dir.file("FILES1.BAK")), slip1);
    EXPECT_EQ(read_file(dir.file("FILES2.BAK")), slip2);
  }
}

}  // namespace
}  // namespace qx
