// The archiver step: kind, archive name, command, the command limit and the
// check that this run made the archive.
#include "quilldex/archive/archiver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/conwin.h"
#include "quilldex/fatal_error.h"
#include "screen/screen.h"
#include "support/support.h"

namespace qx {
namespace {

using test::file_exists;
using test::ScratchDir;
using test::write_file;

// The same pair serves three tables: archiver is the input and kind the expected result, so for
// archive_base it holds a list file name and for shell_command a whole command.
struct KindCase {
  const char* archiver;
  const char* kind;
};

// Only the last component counts, so the dot in the directory PK.ZIP cuts nothing. A drive letter
// without a backslash is no separator: C:PKZIP.EXE gives C:PKZIP, which is then not the kind
// PKZIP. A leading dot does not start an extension, hence .HIDDEN.
TEST(ArchiverKind, BaseNameUpperCased) {
  const KindCase cases[] = {
      {"C:\\UTIL\\PKZIP.EXE", "PKZIP"},
      {"PKZIP", "PKZIP"},
      {"pkzip.exe", "PKZIP"},
      {"D:\\PK.ZIP\\PKZIP.EXE", "PKZIP"},
      {"C:PKZIP.EXE", "C:PKZIP"},
      {"LHA", "LHA"},
      {"lha.exe", "LHA"},
      {"ARJ", "ARJ"},
      {"ZOO.EXE", "ZOO"},
      {"/usr/bin/arj", "ARJ"},
      {"./PKZIP", "PKZIP"},
      {"C:\\UTIL\\", "UTIL\\"},  // trailing separators stay with the component
      {"\\\\", "\\\\"},
      {".hidden.x", ".HIDDEN"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(archiver_kind(c.archiver), c.kind) << c.archiver;
}

// Unlike the kind, the base is cut with no regard to directories: in C:\BBS.1\MASTER.LST the dot
// of BBS.1 comes first, and the base is C:\BBS. Dots at the very start have no other byte before
// them, so ..\MASTER.LST keeps its two and is cut at the third.
TEST(ArchiveBase, CutAtTheFirstDotAfterAnotherByte) {
  const KindCase cases[] = {
      {"C:\\BBS\\MASTER.LST", "C:\\BBS\\MASTER"},
      {"C:\\BBS.1\\MASTER.LST", "C:\\BBS"},
      {"..\\MASTER.LST", "..\\MASTER"},
      {"MASTER.LST", "MASTER"},
      {"MASTERLIST", "MASTERLIST"},
      {"C:\\BBS\\MASTER", "C:\\BBS\\MASTER"},
      {"master.lst.txt", "master"},
      {".", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(archive_base(c.archiver), c.kind) << c.archiver;
}

// PKZIP alone among these takes its switch with a dash. A kind that is not one of the three gets
// the plain switch and an empty extension, and C:PKZIP counts as such a kind.
TEST(ArchiverSwitchAndExtension, ByKind) {
  EXPECT_EQ(archiver_switch("PKZIP"), " -a ");
  EXPECT_EQ(archiver_switch("LHA"), " a ");
  EXPECT_EQ(archiver_switch("ARJ"), " a ");
  EXPECT_EQ(archiver_switch("ZOO"), " a ");
  EXPECT_EQ(archiver_switch("C:PKZIP"), " a ");
  EXPECT_EQ(archive_extension("PKZIP"), ".ZIP");
  EXPECT_EQ(archive_extension("LHA"), ".LZH");
  EXPECT_EQ(archive_extension("ARJ"), ".ARJ");
  EXPECT_EQ(archive_extension("ZOO"), "");
  EXPECT_EQ(archive_extension("C:PKZIP"), "");
}

struct CommandCase {
  const char* archiver;
  const char* listfile;
  const char* command;
  const char* archive;
};

// The command is archiver, switch, base, a space, the list and " > NUL". The base goes in without
// an extension, while archive_name adds the one of the kind: pkzip with master.lst is told
// "master" and is expected to leave master.ZIP. For ZOO.EXE the expected archive is the bare base.
TEST(ArchiveCommand, ArchiverAsWrittenSwitchBaseAndList) {
  const CommandCase cases[] = {
      {"C:\\UTIL\\PKZIP.EXE", "C:\\BBS\\MASTER.LST",
       "C:\\UTIL\\PKZIP.EXE -a C:\\BBS\\MASTER C:\\BBS\\MASTER.LST > NUL", "C:\\BBS\\MASTER.ZIP"},
      {"pkzip", "master.lst", "pkzip -a master master.lst > NUL", "master.ZIP"},
      {"LHA", "MASTER.LST", "LHA a MASTER MASTER.LST > NUL", "MASTER.LZH"},
      {"arj", "C:\\BBS.1\\MASTER.LST", "arj a C:\\BBS C:\\BBS.1\\MASTER.LST > NUL", "C:\\BBS.ARJ"},
      {"ZOO.EXE", "..\\MASTER.LST", "ZOO.EXE a ..\\MASTER ..\\MASTER.LST > NUL", "..\\MASTER"},
      {"C:PKZIP.EXE", "MASTER.LST", "C:PKZIP.EXE a MASTER MASTER.LST > NUL", "MASTER"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(archive_command(c.archiver, c.listfile), c.command) << c.archiver;
    EXPECT_EQ(archive_name(c.archiver, c.listfile), c.archive) << c.archiver;
  }
}

// The suffix is six characters, matched exactly and only at the end. Left in, it would make a
// POSIX shell write a file called NUL and keep the output from the window. Other spellings pass
// through unchanged.
TEST(ShellCommand, DropsTheNulRedirectAndTurnsBackslashes) {
  const KindCase cases[] = {
      {"C:\\UTIL\\PKZIP.EXE -a C:\\BBS\\MASTER C:\\BBS\\MASTER.LST > NUL",
       "C:/UTIL/PKZIP.EXE -a C:/BBS/MASTER C:/BBS/MASTER.LST"},
      {"arj a MASTER MASTER.LST > NUL", "arj a MASTER MASTER.LST"},
      {"echo x > nul", "echo x > nul"},  // only the exact suffix
      {"echo x >NUL", "echo x >NUL"},
      {"echo > NUL x", "echo > NUL x"},
      {" > NUL", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_command(c.archiver), c.kind) << c.archiver;
}

// Runs the test body in a scratch directory, back in the old one after.
struct InScratch : ::testing::Test {
  ScratchDir dir;
  std::string old_cwd;
  // The old directory is saved before the change. TearDown goes back to it before the fixture's
  // members are destroyed, so the process is no longer inside dir when that object goes away.
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    old_cwd = buf;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(old_cwd.c_str()), 0); }

  // An executable shell script in the scratch directory.
  void script(const std::string& name, const std::string& body) {
    write_file(dir.file(name), "#!/bin/sh\n" + body);
    ::chmod(dir.file(name).c_str(), 0755);
  }
  // The 74 cells of one row in columns 3 to 76, both counted from 1 and included. These are the
  // columns of the window that the tests open, so expected strings must add up to 74 characters.
  std::string window_row(int r) const {
    std::string out;
    for (int c = 3; c <= 76; ++c) out += static_cast<char>(screen.cell(c, r).ch);
    return out;
  }
  Screen screen;
};

TEST_F(InScratch, CommandOfAtMost123CharactersRunsLongerOnesNever) {
  // The two lengths lie on either side of the limit, and the length tested includes the " > NUL"
  // that the shell never gets.
  for (std::size_t len : {std::size_t{123}, std::size_t{124}}) {
    std::string marker = "MARK" + std::to_string(len);
    // The # starts a shell comment, so the padding after it adds length but no arguments. For 123,
    // "touch MARK123 #" is 15 characters, 102 x's follow, and " > NUL" adds the last 6.
    std::string cmd = "touch " + marker + " #";
    cmd += std::string(len - cmd.size() - 6, 'x') + " > NUL";
    ASSERT_EQ(cmd.size(), len);
    screen.reset();
    WindowRun run = run_in_window(screen, 3, 10, 76, 15, 0x3F, cmd + "", 0);
    EXPECT_EQ(file_exists(dir.file(marker)), len <= kMaxCommand) << len;
    EXPECT_EQ(run.too_long, len > kMaxCommand) << len;
    EXPECT_EQ(run.started, len <= kMaxCommand) << len;
    // A file of this name would mean that the redirect had reached the shell.
    EXPECT_FALSE(file_exists(dir.file("NUL")));
  }
}

TEST_F(InScratch, RunInWindowClearsTheWindowAndShowsTheOutputOnlyThere) {
  Screen& s = screen;
  // Every cell gets a known character and attribute first, so that one stray write outside the
  // window shows up below.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) s.write_cell(c, r, '#', 0x17);
  }
  // Backslashes of the command become slashes, so the escapes are in a script.
  script("OUT", "printf 'one\\ttwo\\n'; printf 'err\\b!' >&2\n");
  WindowRun run = run_in_window(s, 3, 10, 76, 15, 0x3F, ".\\OUT > NUL", 0);
  // Kept as written, for a report: every byte, CR LF and all.
  EXPECT_EQ(run.output, "one\ttwo\r\nerr\b!");
  EXPECT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0);
  // The tab moves from column 4 of the window to column 9, so five blanks follow "one"; 11
  // characters and 63 blanks fill the 74.
  EXPECT_EQ(window_row(10), "one     two" + std::string(63, ' '));
  // The backspace steps back onto the last r of "err" and the ! replaces it. Standard error lands
  // in the window just as standard output does.
  EXPECT_EQ(window_row(11), "er!" + std::string(71, ' '));
  EXPECT_EQ(window_row(12), std::string(74, ' '));
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      bool inside = r >= 10 && r <= 15 && c >= 3 && c <= 76;
      // Cells inside that got no text must have the window's attribute too, which shows that the
      // whole window was cleared and not just written over.
      EXPECT_EQ(s.cell(c, r).attr, inside ? 0x3F : 0x17) << c << "," << r;
      if (!inside) {
        EXPECT_EQ(s.cell(c, r).ch, '#') << c << "," << r;
      }
    }
  }
  // The window and attribute stay the archiver window's.
  EXPECT_EQ(s.win_left(), 3);
  EXPECT_EQ(s.win_top(), 10);
  EXPECT_EQ(s.win_right(), 76);
  EXPECT_EQ(s.win_bottom(), 15);
  EXPECT_EQ(s.attr(), 0x3F);
}

// The archive_list outcome: the FatalError thrown, if any.
struct Outcome {
  // While this is false, error is just a default object and its fields mean nothing.
  bool failed = false;
  FatalError error;
};

// Runs the step on a freshly reset screen, so window_row shows this run's output alone. Only
// FatalError is turned into an outcome; any other exception goes on to the test framework and
// fails the test.
Outcome archive(Screen& screen, const std::string& archiver, const std::string& listfile) {
  Outcome o;
  screen.reset();
  StatusPanel status(screen, setup_panels(screen.video_mode()).status);
  try {
    archive_list(archiver, listfile, status);
  } catch (const FatalError& e) {
    o.failed = true;
    o.error = e;
  }
  return o;
}

TEST_F(InScratch, ArchiveMadeByTheArchiverRemovesTheList) {
  // In the scripts $1 is the switch, $2 the base without extension and $3 the list file. The
  // script adds .ZIP itself, as the expected name MASTER.ZIP requires.
  script("PKZIP", "echo \"packing $3 into $2\"\ncat \"$3\" > \"$2.ZIP\"\n");
  write_file(dir.file("MASTER.LST"), "the list\r\n");
  Outcome o = archive(screen, "./PKZIP", "MASTER.LST");
  EXPECT_FALSE(o.failed) << o.error.message << o.error.argument;
  EXPECT_FALSE(file_exists(dir.file("MASTER.LST")));
  EXPECT_EQ(test::read_file(dir.file("MASTER.ZIP")), "the list\r\n");
  // The text is 30 characters; the three blanks after it show that the base was passed without an
  // extension.
  EXPECT_EQ(window_row(10).substr(0, 33), "packing MASTER.LST into MASTER   ");
}

TEST_F(InScratch, ArchiveNameMatchesIgnoringCase) {
  // The name looked for is MASTER.ARJ, but the script leaves MASTER.arj, which is a different name
  // on a case-sensitive file system.
  script("arj", "cp \"$3\" \"$2.arj\"\n");
  write_file(dir.file("MASTER.LST"), "the list\r\n");
  Outcome o = archive(screen, "./arj", "MASTER.LST");
  EXPECT_FALSE(o.failed) << o.error.message << o.error.argument;
  EXPECT_TRUE(file_exists(dir.file("MASTER.arj")));
  EXPECT_FALSE(file_exists(dir.file("MASTER.LST")));
}

TEST_F(InScratch, MissingArchiveFailsAndKeepsTheList) {
  script("LHA", "echo cannot pack >&2; exit 2\n");
  write_file(dir.file("MASTER.LST"), "the list\r\n");
  Outcome o = archive(screen, "./LHA", "MASTER.LST");
  ASSERT_TRUE(o.failed);
  // The message says ZIP whatever the kind; the argument carries the real name, here with the .LZH
  // of LHA.
  EXPECT_EQ(o.error.message, "Unable to create ZIP file: ");
  EXPECT_EQ(o.error.argument, "MASTER.LZH");
  EXPECT_EQ(o.error.reason, "archiver exited with status 2");
  EXPECT_EQ(o.error.details, std::vector<std::string>{"cannot pack"});
  EXPECT_TRUE(file_exists(dir.file("MASTER.LST")));
  EXPECT_EQ(window_row(10).substr(0, 12), "cannot pack ");
}

TEST_F(InScratch, StaleArchiveFromAnEarlierRunFailsAndKeepsTheList) {
  script("PKZIP", "exit 0\n");
  write_file(dir.file("MASTER.LST"), "the list\r\n");
  write_file(dir.file("MASTER.ZIP"), "old archive");
  // Access and modification times go back one hour, so the archive is clearly older than the run
  // and coarse file times cannot blur the result.
  timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "MASTER.ZIP", old, 0), 0);
  Outcome o = archive(screen, "./PKZIP", "MASTER.LST");
  ASSERT_TRUE(o.failed);
  EXPECT_EQ(o.error.message, "Unable to create ZIP file: ");
  EXPECT_EQ(o.error.argument, "MASTER.ZIP");
  // Exit status 0 alone is not success: without a new archive the step fails, and the list, the
  // only copy of the data, stays.
  EXPECT_EQ(o.error.reason, "no new archive (archiver exit status 0)");
  EXPECT_TRUE(file_exists(dir.file("MASTER.LST")));
  EXPECT_EQ(test::read_file(dir.file("MASTER.ZIP")), "old archive");
}

TEST_F(InScratch, OldArchiveUpdatedByThisRunCounts) {
  // Appending keeps the existing file and changes its modification time. So an archive that was
  // there before the run counts once the run has updated it.
  script("PKZIP", "cat \"$3\" >> \"$2.ZIP\"\n");
  write_file(dir.file("MASTER.LST"), "new\r\n");
  write_file(dir.file("MASTER.ZIP"), "old|");
  timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "MASTER.ZIP", old, 0), 0);
  Outcome o = archive(screen, "./PKZIP", "MASTER.LST");
  EXPECT_FALSE(o.failed);
  EXPECT_EQ(test::read_file(dir.file("MASTER.ZIP")), "old|new\r\n");
  EXPECT_FALSE(file_exists(dir.file("MASTER.LST")));
}

TEST_F(InScratch, UnknownKindTestsTheBaseItself) {
  // ZOO has no known extension, so the name tested is the base MASTER, exactly what the script
  // writes to $2.
  script("ZOO.EXE", "cp \"$3\" \"$2\"\n");
  write_file(dir.file("MASTER.LST"), "the list\r\n");
  Outcome o = archive(screen, "./ZOO.EXE", "MASTER.LST");
  EXPECT_FALSE(o.failed);
  EXPECT_TRUE(file_exists(dir.file("MASTER")));
  EXPECT_FALSE(file_exists(dir.file("MASTER.LST")));
}

TEST_F(InScratch, ListFileIsNoProofOfItsOwnArchive) {
  // No dot in the list path and an unknown kind: the name tested is the
  // list itself, which must not pass and then be deleted.
  script("ZOO", "exit 0\n");
  // The list has just been written, so it looks as fresh as a new archive would; its time cannot
  // tell the two apart.
  write_file(dir.file("MASTERLIST"), "the list\r\n");
  Outcome o = archive(screen, "./ZOO", "MASTERLIST");
  ASSERT_TRUE(o.failed);
  EXPECT_EQ(o.error.argument, "MASTERLIST");
  EXPECT_EQ(o.error.reason, "no new archive (archiver exit status 0)");
  EXPECT_EQ(test::read_file(dir.file("MASTERLIST")), "the list\r\n");
}

TEST_F(InScratch, ArchiverThatIsNotFoundIsSaidSoWithTheShellsWords) {
  write_file(dir.file("MASTER.LST"), "the list\r\n");
  Outcome o = archive(screen, "./NOSUCH", "MASTER.LST");
  ASSERT_TRUE(o.failed);
  // NOSUCH is taken as an unknown kind, so the archive name has no extension.
  EXPECT_EQ(o.error.argument, "MASTER");
  EXPECT_EQ(o.error.reason, "archiver not found (exit status 127)");
  ASSERT_EQ(o.error.details.size(), 1u);
  // Only the end of the shell's message is compared, because what a shell puts before it differs.
  EXPECT_NE(o.error.details[0].find("NOSUCH: not found"), std::string::npos) << o.error.details[0];
  EXPECT_TRUE(file_exists(dir.file("MASTER.LST")));
  // The shell's own complaint shows in the window.
  EXPECT_NE(window_row(10).find("NOSUCH"), std::string::npos);
}

// An archiver that succeeds but reports an error, or packs and then fails,
// fails the step: its exit status counts, whatever archive it left.
TEST_F(InScratch, NonZeroExitFailsEvenWithAFreshArchive) {
  script("PKZIP",
         "cat \"$3\" > \"$2.ZIP\"\nfor i in 1 2 3 4 5 6 7; do echo \"line $i\"; done\n"
         "echo 'zip I/O error: No space left on device' >&2\nexit 3\n");
  write_file(dir.file("MASTER.LST"), "the list\r\n");
  Outcome o = archive(screen, "./PKZIP", "MASTER.LST");
  ASSERT_TRUE(o.failed);
  EXPECT_EQ(o.error.reason, "archiver exited with status 3");
  EXPECT_EQ(o.error.details, (std::vector<std::string>{"line 4", "line 5", "line 6", "line 7",
                                                       "zip I/O error: No space left on device"}));
  EXPECT_EQ(test::read_file(dir.file("MASTER.LST")), "the list\r\n");
}

TEST_F(InScratch, ArchiverOnADriveThatIsNotMappedIsNeverRun) {
  ::unsetenv("QUILLDEX_DRIVE_Q");
  ::unsetenv("QUILLDEX_DRIVE_q");
  write_file(dir.file("MASTER.LST"), "the list\r\n");
  Outcome o = archive(screen, "Q:\\UTIL\\PKZIP.EXE", "MASTER.LST");
  ASSERT_TRUE(o.failed);
  // The kind comes from the name alone, so the archive is still MASTER.ZIP although the drive
  // leads nowhere. With nothing run there is no output, hence no details.
  EXPECT_EQ(o.error.argument, "MASTER.ZIP");
  EXPECT_EQ(o.error.reason, "drive Q: is not mapped (set QUILLDEX_DRIVE_Q)");
  EXPECT_TRUE(o.error.details.empty());
  EXPECT_TRUE(file_exists(dir.file("MASTER.LST")));
}

TEST(ArchiverTimeLimit, WholeSecondsOrTheDefault) {
  const long long dflt = kDefaultArchiverSeconds * 1000;
  struct Case {
    const char* setting;
    long long ms;
  };
  // A setting is plain digits from 1 to 1000000000, taken as seconds and returned in milliseconds.
  // Zero, a sign, a fraction, a unit, a leading blank or a number too large gives the default, not
  // an error.
  const Case cases[] = {
      {nullptr, dflt},
      {"", dflt},
      {"2", 2000},
      {"1000000000", 1000000000000LL},
      {"0", dflt},
      {"-5", dflt},
      {"1.5", dflt},
      {"10s", dflt},
      {" 5", dflt},
      {"1000000001", dflt},
      {"99999999999999999999999", dflt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    EXPECT_EQ(archiver_time_limit_ms(c.setting), c.ms);
  }
  EXPECT_EQ(dflt, 30 * 60 * 1000);
}

// The reason for each outcome of the archiver's run.
TEST(ArchiverFailure, EachOutcomeHasItsReason) {
  // Builds a wait status as Linux encodes it, with the exit code in the second byte: exited(3)
  // holds 768, which WEXITSTATUS reads as 3.
  auto exited = [](int code) {
    WindowRun r;
    r.started = true;
    r.wait_status = code << 8;
    return r;
  };
  WindowRun too_long;
  too_long.too_long = true;
  WindowRun not_started;
  not_started.error = EMFILE;
  // A status of SIGTERM by itself reads as ended by signal 15. The expected "timed out" shows that
  // the time limit is reported ahead of the signal, and even when an archive was made.
  WindowRun timed_out = exited(0);
  timed_out.timed_out = true;
  timed_out.wait_status = SIGTERM;
  WindowRun killed = exited(0);
  // A bare signal number in the low bits means that the process was ended by it, unlike 137 below,
  // which is an ordinary exit code.
  killed.wait_status = SIGKILL;
  struct Case {
    WindowRun run;
    bool made;
    std::string reason;
  };
  // Shells report a command ended by a signal as 128 plus its number, so 137 names signal 9. 128
  // itself would be signal 0, so it gets no name.
  const Case cases[] = {
      {exited(0), true, ""},
      {exited(0), false, "no new archive (archiver exit status 0)"},
      {exited(3), false, "archiver exited with status 3"},
      {exited(3), true, "archiver exited with status 3"},
      {exited(127), false, "archiver not found (exit status 127)"},
      {exited(126), false, "archiver cannot be run (exit status 126)"},
      {exited(137), true, "archiver exited with status 137 (signal 9, Killed)"},
      {exited(128), false, "archiver exited with status 128"},
      {too_long, false, "command too long (118 characters, at most 117)"},
      {not_started, false, "archiver not started (Too many open files)"},
      {timed_out, true, "timed out"},
      {killed, false, "archiver ended by signal 9 (Killed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The length 118 is passed for every case but shows up only in the reason for a command that
    // is too long.
    EXPECT_EQ(archiver_failure(c.run, 118, c.made), c.reason);
  }
  // The six characters of " > NUL" are not counted here: 117 and 6 make the 123 that the whole
  // command may have.
  EXPECT_EQ(kMaxArchiverCommand, 117u);
}

}  // namespace
}  // namespace qx
