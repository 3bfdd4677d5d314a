// The built quillvet on small FMS files: standard output, standard error and
// the exit status, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

using qx::test::RunOptions;
using qx::test::RunResult;

// The lines of the fixtures in tests/fixtures/quillvet/ (56 characters each).
const std::string kHead = "\\FMS CH(C:\\BBS\\FILES2.FMS) TOP                          ";
// A faultless entry: the name from column 0, the size ending at column 20, the date in columns 23
// to 30, the description from column 32. Tests use it as filler that adds no finding, and the
// UTF-8 test counts on those columns.
const std::string kGames = "GAMES12.ZIP       345  01-15-93 Assorted card games  GAM";
const std::string kCont = "  for two to four players                               ";
// The leading = is no fault in the name: the tests that list this line expect only a length
// message for it.
const std::string kNews = "=NEWS.TXT         880  02-01-93  7 Club news         DOC";
// A four-letter extension is the single fault here; the line still has 56 characters, so no length
// message joins the name message.
const std::string kBadExt = "ABC.ZIPX         1024  03-04-93 Bad extension        GAM";
const std::string kComment = "* Uploads of March                                      ";
// Two faults in a line of the right length: a blank inside the size (12 4) and a one-digit month
// that starts in column 23, where two digits belong.
const std::string kTwoFlags = "BAD.ZIP          12 4  1-02-93  Size and date        GAM";

const std::string kBanner = "QUILLVET version 1.10\n\n";
const std::string kMark = "    byte-order mark at start of file\n";
const std::string kName = "    error in filename format\n";
const std::string kSize = "    error in filesize format\n";
const std::string kDate = "    error in date format\n";

std::string fixtures() {
  return qx::test::source_dir() + "/tests/fixtures/quillvet";
}

// Runs in the fixtures directory by default, so that a bare file name can be passed; the reports
// repeat the argument, and a full path would make the expected text depend on where the source
// tree lies.
RunResult vet(const std::vector<std::string>& args, const std::string& cwd = fixtures()) {
  RunOptions opts;
  opts.cwd = cwd;
  return qx::test::run_program("quillvet", args, opts);
}

// Unless err is given, standard error must be empty. Statuses in these tests are 0 for a file
// without findings, 255 for findings and 1 when the check could not be made. EXPECT rather than
// ASSERT, so one failure shows all three differences.
void expect_run(const RunResult& r, const std::string& out, int status,
                const std::string& err = "") {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, status);
}

// The line-length message: characters found (no line end: lf false) and
// those of the first line.
std::string length(int found, int expected, bool lf = true) {
  // length(56, 56, false) gives "found 56 characters and no line end, expected 56". The UTF-8 test
  // spells its message out, because its explanation stands before the newline that this helper
  // adds.
  return "    error in line length: found " + std::to_string(found) + " characters" +
         (lf ? "" : " and no line end") + ", expected " + std::to_string(expected) + "\n";
}

// The name is given as typed; only the "checks okay" line has it in upper case.
std::string heading(int line, const std::string& name) {
  return "ERROR in line #" + std::to_string(line) + " of " + name + ":\n";
}

TEST(Quillvet, UsageUnlessExactlyOneArgument) {
  // The usage text goes to standard error and nothing to standard output, not even the banner that
  // the other runs print first.
  const std::string usage = "\nInvalid command line\n\nUsage: QUILLVET <FMS filename>\n";
  expect_run(vet({}), "", 1, usage);
  expect_run(vet({"clean.fms", "clean.fms"}), "", 1, usage);
}

// What cannot be checked says why on standard error; a FIFO and a device
// are refused at once, never waited on or read for ever.
TEST(Quillvet, FileThatCannotBeOpenedSaysWhy) {
  qx::test::ScratchDir dir;
  std::filesystem::create_directory(dir.file("sub.fms"));
  ASSERT_EQ(::mkfifo(dir.file("fifo.fms").c_str(), 0644), 0);
  struct Case {
    std::string arg;
    std::string reason;
  };
  const Case cases[] = {
      {"missing.fms", "No such file or directory"},
      {"sub.fms", "Is a directory"},
      {"fifo.fms", "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    RunOptions opts;
    opts.cwd = dir.path();
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end, so a
    // regression would hang here; the limit is why this test does not go through vet().
    opts.timeout_seconds = 20;
    RunResult r = qx::test::run({qx::test::program("quillvet"), c.arg}, opts);
    expect_run(r, kBanner + "Unable to open FMS file: " + c.arg + "\n", 1,
               "quillvet: " + c.arg + ": " + c.reason + "\n");
  }
}

// A read that fails is a read error, exit 1 with the system's words, and
// never "checks okay" for the part read before it (the third read of a file
// of some megabytes, under strace).
TEST(Quillvet, FailedReadIsReportedAsOne) {
  if (!qx::test::file_exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const std::string quillvet = qx::test::program("quillvet");
  // A longer command means an emulator is put in front, and strace would then have to start that
  // instead of quillvet.
  if (qx::test::through_emulator({quillvet}).size() != 1) GTEST_SKIP() << "emulated build";
  qx::test::ScratchDir dir;
  std::string bytes;
  // 50000 lines of 58 bytes are 2.9 MB, meant to need at least three reads, or the injected error
  // would never happen.
  for (int i = 0; i < 50000; ++i) bytes += kGames + "\r\n";
  const std::string file = dir.file("big.fms");
  qx::test::write_file(file, bytes);
  RunOptions opts;
  opts.cwd = dir.path();
  opts.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak check cannot run under ptrace
  // -P limits the trace to calls on this file, so when=3 does not count the loader's reads of
  // libraries. The trace goes to /dev/null because standard error is compared whole, and strace
  // passes on quillvet's exit status.
  RunResult r = qx::test::run(
      {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-P", file, "-e", "trace=read,pread64", "-e",
       "inject=read,pread64:error=EIO:when=3", quillvet, "big.fms"},
      opts);
  expect_run(r, kBanner + "Unable to read FMS file: big.fms\n", 1,
             "quillvet: big.fms: Input/output error\n");
  // The same file read whole checks okay.
  expect_run(vet({"big.fms"}, dir.path()), kBanner + "file BIG.FMS checks okay.\n", 0);
}

TEST(Quillvet, ByteOrderMarkIsAFindingOfLineOne) {
  // Only the mark is reported: its bytes are neither counted in the line length nor repeated with
  // the line.
  expect_run(vet({"bom.fms"}), kBanner + heading(1, "bom.fms") + kMark + kHead + "\n\n", 255);
}

TEST(Quillvet, EmptyAndCleanFilesCheckOkayWithTheNameUpperCased) {
  expect_run(vet({"empty.fms"}), kBanner + "file EMPTY.FMS checks okay.\n", 0);
  expect_run(vet({"./clean.fms"}), kBanner + "file ./CLEAN.FMS checks okay.\n", 0);
  // Everything from the 0x1A on is not part of the file.
  expect_run(vet({"ctrlz.fms"}), kBanner + "file CTRLZ.FMS checks okay.\n", 0);
}

TEST(Quillvet, CrLfAndLfFilesGiveTheSameReport) {
  // One expected text serves both fixtures, so each is copied to the same name, which the heading
  // repeats. A CR must be neither counted nor printed.
  const std::string want = kBanner + heading(5, "sample.fms") + kName + kBadExt + "\n\n";
  for (const char* fixture : {"sample-crlf.fms", "sample-lf.fms"}) {
    SCOPED_TRACE(fixture);
    qx::test::ScratchDir dir;
    qx::test::write_file(dir.file("sample.fms"), qx::test::read_file(fixtures() + "/" + fixture));
    expect_run(vet({"sample.fms"}, dir.path()), want, 255);
  }
}

TEST(Quillvet, LastLineWithoutLfIsShortAndEndsItsReportOnce) {
  // The length itself is right, 56 of 56; the missing line end alone is the finding. The repeated
  // line is followed by one newline here, against two for a line that has its own end.
  expect_run(vet({"nolf.fms"}),
             kBanner + heading(3, "nolf.fms") + length(56, 56, false) + kNews + "\n", 255);
}

TEST(Quillvet, LongLineIsTwoPiecesAndShiftsTheNumbers) {
  std::string long200 = "*" + std::string(159, 'x') + " tail" + std::string(35, 'y');
  expect_run(vet({"long200.fms"}),
             kBanner +                                                 //
                 heading(2, "long200.fms") + length(160, 56, false) +  //
                 long200.substr(0, 160) + "\n" +                       //
                 heading(3, "long200.fms") + length(40, 56) +          //
                 long200.substr(160) + "\n\n" +                        //
                 heading(4, "long200.fms") + kName + kBadExt + "\n\n",
             255);
}

TEST(Quillvet, ShortHeaderMakesEveryOtherLineTheWrongLength) {
  std::string want = kBanner;
  for (auto [n, line] : {std::pair{2, kGames}, {3, kCont}, {4, kNews}}) {
    want += heading(n, "header.fms") + length(56, 8) + line + "\n\n";
  }
  expect_run(vet({"header.fms"}), want, 255);
}

// "Café" saved by a Linux editor: 79 bytes where the terminal shows 78
// characters, and the message says why.
TEST(Quillvet, UtfEightTextIsNamedInTheLengthMessage) {
  qx::test::ScratchDir dir;
  std::string cafe = kGames;
  // Four bytes become five, so the line has 57 bytes but shows 56 characters. The change starts at
  // the description, leaving name, size and date in their columns and the length as the only
  // finding.
  cafe.replace(32, 4, "Caf\xC3\xA9");
  qx::test::write_file(dir.file("utf8.fms"), kHead + "\r\n" + cafe + "\r\n" + kCont + "\r\n");
  expect_run(vet({"utf8.fms"}, dir.path()),
             kBanner + heading(2, "utf8.fms") +
                 "    error in line length: found 57 characters, expected 56 (UTF-8 text, "
                 "\xC3\xA9 as 2 bytes: save the file in code page 437)\n" +
                 cafe + "\n\n",
             255);
}

TEST(Quillvet, TwoFlagsOneHeadingAndTheNameAsTyped) {
  // Both messages stand under one heading, size before date, and the line is repeated once.
  expect_run(vet({"twoflags.fms"}),
             kBanner + heading(2, "twoflags.fms") + kSize + kDate + kTwoFlags + "\n\n", 255);
}

TEST(Quillvet, LineNumbersPast32767) {
  qx::test::ScratchDir dir;
  std::string bytes;
  const int lines = 40000;
  for (int i = 1; i <= lines; ++i) {
    bytes += (i == 32768 || i == lines ? kTwoFlags : kGames) + "\r\n";
  }
  qx::test::write_file(dir.file("big.fms"), bytes);
  std::string bad = kSize + kDate + kTwoFlags + "\n\n";
  expect_run(vet({"big.fms"}, dir.path()),
             kBanner + heading(32768, "big.fms") + bad + heading(lines, "big.fms") + bad, 255);
}

TEST(Quillvet, NameLongerThan79CharactersIsUsedWhole) {
  qx::test::ScratchDir dir;
  std::string name = std::string(100, 'q') + ".fms";
  qx::test::write_file(dir.file(name), kGames + "\r\n");
  expect_run(vet({name}, dir.path()),
             kBanner + "file " + std::string(100, 'Q') + ".FMS checks okay.\n", 0);
  // This name is 105 characters and differs from the existing file's only in the last one. Cut to
  // 79, both would be the same row of q's, so the two runs could not end differently.
  expect_run(vet({name + "x"}, dir.path()), kBanner + "Unable to open FMS file: " + name + "x\n", 1,
             "quillvet: " + name + "x: No such file or directory\n");
}

}  // namespace
