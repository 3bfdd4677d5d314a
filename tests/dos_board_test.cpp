// A board straight from DOS: the board of examples/dosboard/ names every
// file by a C:\ path, and QUILLDEX_DRIVE_C maps drive C: to a copy of it.
// Its list, made on the same day, equals that of the plain example board;
// its archiver, C:\UTIL\PKZIP.EXE, is a link to the pkzip adapter; a drive
// that is not mapped, or mapped to the wrong place, fails with the path as
// written and what went wrong in place of the errno text; quillvet maps its
// argument the same way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/support.h"

namespace qx {
namespace {

using test::file_exists;
using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

namespace fs = std::filesystem;

struct DosBoard : ::testing::Test {
  ScratchDir scratch;
  std::string drive;  // what drive C: stands for
  std::string work;   // the working directory of the runs: empty at first

  void SetUp() override {
    // A blank in the drive's directory, and a directory so long that the
    // mapped archiver command is far over the 123 characters of the
    // command as written, which is what that limit applies to.
    drive = scratch.file("drive c " + std::string(120, 'x'));
    work = scratch.file("work");
    fs::create_directories(work);
    fs::copy(test::source_dir() + "/examples/dosboard", drive, fs::copy_options::recursive);
    fs::create_directories(drive + "/UTIL");
    fs::create_symlink(test::source_dir() + "/adapters/pkzip", drive + "/UTIL/PKZIP.EXE");
  }
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const std::string& cwd) {
    test::RunOptions opts;
    opts.cwd = cwd;
    opts.env = env;
    opts.env["TERM"] = "dumb";
    opts.env["SOURCE_DATE_EPOCH"] = "733665600";  // every list of the same date line
    opts.unset_env = {"QUILLDEX_DRIVE_C", "QUILLDEX_DRIVE_c", "QUILLDEX_DRIVE_D"};
    for (const auto& [k, v] : env) std::erase(opts.unset_env, k);
    return test::run_program(program, args, opts);
  }
  std::map<std::string, std::string> drive_c() const { return {{"QUILLDEX_DRIVE_C", drive}}; }
};

TEST_F(DosBoard, MappedBoardListsWhatThePlainBoardListsAndPacksIt) {
  if (!file_exists("/usr/bin/zip") || !file_exists("/usr/bin/unzip"))
    GTEST_SKIP() << "zip and unzip are not installed";
  ScratchDir plain;
  for (const char* f : {"QUILLDEX.CFG", "QUILLDEX.DIR", "FILES1.FMS", "FILES2.FMS", "FILES3.FMS",
                        "HEADER.TXT", "FOOTER.TXT"}) {
    fs::copy_file(test::source_dir() + "/examples/" + f, plain.file(f));
  }
  RunResult p = run("quilldex", {}, {}, plain.path());
  ASSERT_EQ(p.status, 0) << p.err;
  std::string plain_list = read_file(plain.file("MASTER.TXT"));

  RunResult r = run("quilldex", {"C:\\BBS\\QUILLDEX.CFG"}, drive_c(), work);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The archive is where C:\BBS\MASTER.ZIP lies; the list is gone; the
  // working directory kept nothing (the temporary files went) and got no
  // directory named after the drive.
  EXPECT_FALSE(file_exists(drive + "/BBS/MASTER.TXT"));
  ASSERT_TRUE(file_exists(drive + "/BBS/MASTER.ZIP"));
  EXPECT_EQ(test::list_dir(work), std::vector<std::string>{});

  test::RunOptions in_bbs;
  in_bbs.cwd = drive + "/BBS";
  RunResult l = test::run({"/usr/bin/unzip", "-l", "MASTER.ZIP"}, in_bbs);
  ASSERT_EQ(l.status, 0) << l.out << l.err;
  EXPECT_NE(l.out.find(" MASTER.TXT\n"), std::string::npos) << l.out;
  RunResult x = test::run({"/usr/bin/unzip", "-p", "MASTER.ZIP", "MASTER.TXT"}, in_bbs);
  ASSERT_EQ(x.status, 0) << x.err;
  // Lines 1, 3, 7 and 8 and every CH( word named C:\ paths (one in other
  // letter case): the same catalogue, header and footer were read.
  EXPECT_EQ(x.out, plain_list);
}

// Each way of getting the drive mapping wrong names itself in place of the
// errno text, wherever the path stands: the argument, a CH( word, the
// header line; the path itself is shown as written.
TEST_F(DosBoard, EachDriveMappingMistakeIsNamed) {
  // A configuration of paths relative to the drive's directory, so that
  // only the CH( word of FILES1.FMS names drive C:.
  write_file(drive + "/RELATIVE.CFG",
             "BBS\\FILES1.FMS\r\nBBS\\QUILLDEX.DIR\r\nMASTER.TXT\r\nTitle\r\nA\r\nN\r\n");
  // Relative configurations that start the chain at its last file (no CH(
  // word) and name on drive C: only the header, the directory file or the
  // list.
  write_file(drive + "/HEADER.CFG",
             "BBS\\FILES3.FMS\r\nBBS\\QUILLDEX.DIR\r\nMASTER.TXT\r\nTitle\r\nA\r\nN\r\n"
             "C:\\BBS\\HEADER.TXT\r\n\r\n");
  write_file(drive + "/DIRFILE.CFG",
             "BBS\\FILES3.FMS\r\nC:\\BBS\\QUILLDEX.DIR\r\nMASTER.TXT\r\nTitle\r\nA\r\nN\r\n");
  write_file(drive + "/LIST.CFG",
             "BBS\\FILES3.FMS\r\nBBS\\QUILLDEX.DIR\r\nC:\\BBS\\MASTER.TXT\r\nTitle\r\nA\r\nN\r\n");
  const std::string wrong = scratch.file("no such drive");
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string cwd;
    std::string config;
    std::string err;
  };
  const std::string unmapped_c = " : drive C: is not mapped (set QUILLDEX_DRIVE_C)\n";
  const std::string opening = "Error opening config file ";
  const Case cases[] = {
      {"no drive mapped",
       {},
       work,
       "C:\\BBS\\QUILLDEX.CFG",
       opening + "C:\\BBS\\QUILLDEX.CFG" + unmapped_c},
      {"another drive mapped",
       {{"QUILLDEX_DRIVE_D", drive}},
       work,
       "C:\\BBS\\QUILLDEX.CFG",
       opening + "C:\\BBS\\QUILLDEX.CFG" + unmapped_c},
      {"the variable misspelt",
       {{"QUILDEX_DRIVE_C", drive}, {"QUILLDEX_DRIVEC", drive}},
       work,
       "C:\\BBS\\QUILLDEX.CFG",
       opening + "C:\\BBS\\QUILLDEX.CFG" + unmapped_c},
      {"set but empty, the letter small",
       {{"QUILLDEX_DRIVE_C", ""}},
       work,
       "c:\\bbs\\quilldex.cfg",
       opening + "c:\\bbs\\quilldex.cfg : drive c: is not mapped (set QUILLDEX_DRIVE_C)\n"},
      {"the wrong directory",
       {{"QUILLDEX_DRIVE_C", wrong}},
       work,
       "C:\\BBS\\QUILLDEX.CFG",
       opening + "C:\\BBS\\QUILLDEX.CFG : No such file or directory (" + wrong +
           "/BBS/QUILLDEX.CFG)\n"},
      {"a name that is not there", drive_c(), work, "C:\\bbs\\QDXZIP.CFG",
       opening + "C:\\bbs\\QDXZIP.CFG : No such file or directory (" + drive +
           "/BBS/QDXZIP.CFG)\n"},
      {"a CH( word",
       {},
       drive,
       "RELATIVE.CFG",
       "Unable to open FMS file C:\\BBS\\FILES2.FMS : drive C: is not mapped (set "
       "QUILLDEX_DRIVE_C; named by CH( in BBS\\FILES1.FMS)\n"},
      {"the header line",
       {},
       drive,
       "HEADER.CFG",
       "Unable to open file C:\\BBS\\HEADER.TXT" + unmapped_c},
      {"the directory file",
       {},
       drive,
       "DIRFILE.CFG",
       "Error opening category file C:\\BBS\\QUILLDEX.DIR" + unmapped_c},
      {"the list",
       {},
       drive,
       "LIST.CFG",
       "Unable to open output file C:\\BBS\\MASTER.TXT" + unmapped_c},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run("quilldex", {c.config}, c.env, c.cwd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(DosBoard, MessagesOfAMappedDriveShowThePathAsWrittenAndThePathLookedFor) {
  ASSERT_EQ(::unlink((drive + "/BBS/FILES3.FMS").c_str()), 0);
  RunResult r = run("quilldex", {"C:\\BBS\\QUILLDEX.CFG"}, drive_c(), work);
  EXPECT_EQ(r.status, 1);
  // The CH( word of FILES2.FMS names C:\bbs\Files3.fms; BBS is found in
  // its own case.
  EXPECT_EQ(r.err, "Unable to open FMS file C:\\bbs\\Files3.fms : No such file or directory (" +
                       drive + "/BBS/Files3.fms, named by CH( in C:\\BBS\\FILES2.FMS)\n");
}

// An archiver on a drive that is not mapped is never started: the drive is
// named, not the shell's "not found".
TEST_F(DosBoard, ArchiverOnAnUnmappedDriveIsNamed) {
  std::string cfg = read_file(drive + "/BBS/QUILLDEX.CFG");
  std::size_t at = cfg.find("C:\\UTIL\\PKZIP.EXE");
  ASSERT_NE(at, std::string::npos);
  cfg.replace(at, 2, "D:");
  write_file(drive + "/BBS/QUILLDEX.CFG", cfg);
  RunResult r = run("quilldex", {"C:\\BBS\\QUILLDEX.CFG"}, drive_c(), work);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Unable to create ZIP file:  C:\\BBS\\MASTER.ZIP : drive D: is not mapped (set "
            "QUILLDEX_DRIVE_D)\n");
  EXPECT_TRUE(file_exists(drive + "/BBS/MASTER.TXT"));
}

TEST_F(DosBoard, QuillvetMapsItsArgument) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string arg;
    std::string out;
    int status;
    std::string err = "";
  };
  const std::string banner = "QUILLVET version 1.10\n\n";
  const Case cases[] = {
      {drive_c(), "C:\\BBS\\FILES1.FMS", banner + "file C:\\BBS\\FILES1.FMS checks okay.\n", 0},
      {{{"QUILLDEX_DRIVE_c", drive}},
       "c:bbs\\files2.fms",
       banner + "file C:BBS\\FILES2.FMS checks okay.\n",
       0},
      {{},
       "C:\\BBS\\FILES1.FMS",
       banner + "Unable to open FMS file: C:\\BBS\\FILES1.FMS\n",
       1,
       "quillvet: C:\\BBS\\FILES1.FMS: drive C: is not mapped (set QUILLDEX_DRIVE_C)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    RunResult r = run("quillvet", {c.arg}, c.env, work);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace qx
