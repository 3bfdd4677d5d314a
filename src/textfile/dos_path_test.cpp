/*
 * Checks how DOS paths turn into host paths, mostly against small directory trees built in scratch
 * directories. Slash and case conversion come first, then matching of components against the disk,
 * then drive letters that stand for directories, and last the words given for a failed open. Tests
 * of drives pass their own variable lookup, built by env_of, so the process environment is not
 * changed. Their tables trace the written path, which names the failing row. One test changes the
 * working directory, which the whole process shares, and puts it back.
 */
#include "textfile/dos_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/support.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

TEST(DosPath, BackslashesBecomeSlashes) {
  EXPECT_EQ(host_path("C:\\BBS\\FILES.FMS"), "C:/BBS/FILES.FMS");
  EXPECT_EQ(host_path("a/b\\c"), "a/b/c");
  // Only ASCII letters change case: the bytes 0xE4 here and 0x8E below come back as they were.
  EXPECT_EQ(upper_ascii("master.zip\xe4"), "MASTER.ZIP\xe4");
  EXPECT_EQ(lower_ascii("MASTER.Zip\x8e"), "master.zip\x8e");
}

// Needs a file system that tells case apart, since games.fms and GAMES.FMS must exist side by
// side. Each is then found by its exact spelling, though the other would match as well.
TEST(DosPath, ComponentsMatchIgnoringCaseExactFirst) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir.file("Bbs/Files"));
  test::write_file(dir.file("Bbs/Files/games.fms"), "g");
  test::write_file(dir.file("Bbs/Files/GAMES.FMS"), "G");
  test::write_file(dir.file("Bbs/Files/Other.Fms"), "o");

  EXPECT_EQ(resolve_existing(dir.path() + "\\BBS\\FILES\\GAMES.FMS"),
            dir.path() + "/Bbs/Files/GAMES.FMS");
  EXPECT_EQ(resolve_existing(dir.path() + "/bbs/files/games.fms"),
            dir.path() + "/Bbs/Files/games.fms");
  // No entry is spelled OTHER.FMS, so the match that ignores case decides, and the result carries
  // the name on disk.
  EXPECT_EQ(resolve_existing(dir.path() + "/BBS/FILES/OTHER.FMS"),
            dir.path() + "/Bbs/Files/Other.Fms");
  EXPECT_TRUE(test::file_exists(resolve_existing(dir.path() + "\\bBs\\fIlEs\\other.fms")));
  EXPECT_FALSE(test::file_exists(resolve_existing(dir.path() + "/BBS/NOPE/OTHER.FMS")));
  // Unmatched paths come back as written, so opening them fails as usual.
  EXPECT_EQ(resolve_existing(dir.path() + "\\BBS\\X"), dir.path() + "/BBS/X");

  // The reader takes the DOS path itself and resolves it. The file holds a single byte without a
  // line end, so the piece has no LF.
  TextReader r;
  ASSERT_TRUE(r.open(dir.path() + "\\BBS\\FILES\\OTHER.FMS"));
  EXPECT_EQ(r.read_piece(), "o");

  // For a file to be created the directory still takes its real name, Bbs, while the new name
  // stays as written. Compare resolve_existing above, which leaves BBS alone when the whole path
  // has no match.
  EXPECT_EQ(resolve_for_create(dir.path() + "\\BBS\\NEW.LST"), dir.path() + "/Bbs/NEW.LST");
}

// An environment of the given variables only.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The closure owns the map, so a pointer it returns stays valid only as long as the closure that
  // gave it.
  return [vars = std::move(vars)](const std::string& name) -> const char* {
    auto it = vars.find(name);
    // An unset variable gives nullptr and one set to nothing gives an empty string; the tables
    // below use both, and both count as unmapped.
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(DosPath, DrivePrefixOfAMappedDriveBecomesItsDirectory) {
  // An empty root means that no drive was mapped, and rest is then the whole path. Otherwise rest
  // is what follows the colon, backslashes and case untouched: C:BBS\X.FMS gives BBS\X.FMS,
  // without a leading separator.
  struct Case {
    std::map<std::string, std::string> env;
    const char* written;
    const char* root;
    const char* rest;
  };
  const std::map<std::string, std::string> c_mapped = {{"QUILLDEX_DRIVE_C", "/srv/dosboard"}};
  const Case cases[] = {
      {c_mapped, "C:\\BBS\\X.FMS", "/srv/dosboard", "\\BBS\\X.FMS"},
      {c_mapped, "C:BBS\\X.FMS", "/srv/dosboard", "BBS\\X.FMS"},
      {c_mapped, "c:\\bbs\\x.fms", "/srv/dosboard", "\\bbs\\x.fms"},  // either case
      {c_mapped, "C:", "/srv/dosboard", ""},
      {c_mapped, "C:/BBS/X.FMS", "/srv/dosboard", "/BBS/X.FMS"},
      // Not mapped: the path as it stands.
      {c_mapped, "D:\\BBS\\X.FMS", "", "D:\\BBS\\X.FMS"},
      {c_mapped, "\\BBS\\C:\\X.FMS", "", "\\BBS\\C:\\X.FMS"},
      {c_mapped, "BBS\\X.FMS", "", "BBS\\X.FMS"},
      {c_mapped, "1:\\X", "", "1:\\X"},
      {c_mapped, "C", "", "C"},
      {{}, "C:\\BBS\\X.FMS", "", "C:\\BBS\\X.FMS"},
      {{{"QUILLDEX_DRIVE_C", ""}}, "C:\\X", "", "C:\\X"},  // set but empty
      // The variable's letter in lower case serves when the upper one is unset.
      {{{"QUILLDEX_DRIVE_d", "rel/dir"}}, "D:\\X", "rel/dir", "\\X"},
      {{{"QUILLDEX_DRIVE_D", "/up"}, {"QUILLDEX_DRIVE_d", "/low"}}, "d:X", "/up", "X"},
      {{{"QUILLDEX_DRIVE_Z", "/z"}}, "z:\\", "/z", "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // The lookup is a temporary that is gone after this statement, so a root that merely pointed
    // into its strings would dangle in the checks below.
    DrivePath d = map_drive(c.written, env_of(c.env));
    EXPECT_EQ(d.root, c.root);
    EXPECT_EQ(d.rest, c.rest);
  }
}

TEST(DosPath, MappedDriveJoinsItsDirectoryThenFollowsTheNameRules) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir.file("drive/Bbs"));
  test::write_file(dir.file("drive/Bbs/Cat1.Fms"), "1");
  // A directory that differs from the drive's only in case is never taken
  // for it: the drive's directory is used exactly as given.
  std::filesystem::create_directories(dir.file("DRIVE2/BBS"));
  test::write_file(dir.file("DRIVE2/BBS/CAT1.FMS"), "2");
  const std::string drive = dir.file("drive");
  // E names drive2 while the disk has only DRIVE2, and F ends in a slash that must not be doubled
  // when the path is joined on.
  EnvLookup env = env_of({{"QUILLDEX_DRIVE_C", drive},
                          {"QUILLDEX_DRIVE_E", dir.file("drive2")},
                          {"QUILLDEX_DRIVE_F", drive + "/"}});

  // The two results differ where the last component matters: for C:\BBS\CAT1.FMS the existing file
  // is Bbs/Cat1.Fms, but a file to create is Bbs/CAT1.FMS.
  struct Case {
    const char* written;
    std::string existing;  // resolve_existing
    std::string create;    // resolve_for_create: the last component as written
  };
  const Case cases[] = {
      {"C:\\BBS\\CAT1.FMS", drive + "/Bbs/Cat1.Fms", drive + "/Bbs/CAT1.FMS"},
      {"c:bbs\\cat1.fms", drive + "/Bbs/Cat1.Fms", drive + "/Bbs/cat1.fms"},
      {"F:\\BBS\\CAT1.FMS", drive + "/Bbs/Cat1.Fms", drive + "/Bbs/CAT1.FMS"},
      {"C:\\BBS\\NEW.LST", drive + "/BBS/NEW.LST", drive + "/Bbs/NEW.LST"},
      {"C:\\MASTER.LST", drive + "/MASTER.LST", drive + "/MASTER.LST"},
      {"C:MASTER.LST", drive + "/MASTER.LST", drive + "/MASTER.LST"},
      {"E:\\BBS\\CAT1.FMS", dir.file("drive2") + "/BBS/CAT1.FMS",
       dir.file("drive2") + "/BBS/CAT1.FMS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(resolve_existing(c.written, env), c.existing);
    EXPECT_EQ(resolve_for_create(c.written, env), c.create);
  }
  EXPECT_TRUE(test::file_exists(resolve_existing("C:\\bbs\\CAT1.FMS", env)));
  EXPECT_FALSE(test::file_exists(resolve_existing("E:\\BBS\\CAT1.FMS", env)));
  EXPECT_FALSE(test::file_exists(
      resolve_existing("C:\\BBS\\CAT1.FMS", env_of({}))));  // unmapped: C:/BBS/... here
}

TEST(DosPath, RelativePathsResolveFromTheWorkingDirectory) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir.file("sub"));
  test::write_file(dir.file("sub/File.Txt"), "x");
  // Kept so that later tests in this process start where this one did. The checks are EXPECT, not
  // ASSERT, so a mismatch still reaches the line that restores it.
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(resolve_existing("SUB\\FILE.TXT"), "sub/File.Txt");
  EXPECT_EQ(resolve_existing(".\\SUB\\FILE.TXT"), "./sub/File.Txt");
  std::filesystem::current_path(old);
}

// What a failure to open a path on a drive says in place of the errno
// text: an unmapped drive by its letter as written and the variable to
// set; a mapped path that names nothing by the path looked for, found
// components in their real names; anything else nothing of its own.
TEST(DosPath, FailureReasonNamesTheDriveOrThePathLookedFor) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir.file("drive/Bbs"));
  test::write_file(dir.file("drive/Bbs/Cat1.Fms"), "1");
  const std::string drive = dir.file("drive");
  EnvLookup env = env_of({{"QUILLDEX_DRIVE_C", drive},
                          {"QUILLDEX_DRIVE_W", dir.file("wrong")},
                          {"QUILLDEX_DRIVE_E", ""},
                          {"QUILDEX_DRIVE_D", drive}});
  const std::string none = "No such file or directory (";
  // An empty reason leaves the wording to the caller; open_failure_reason then falls back to its
  // own text. An err of 0 gives none even for an unmapped drive.
  struct Case {
    const char* written;
    int err;
    std::string reason;
  };
  const Case cases[] = {
      {"D:\\BBS\\QUILLDEX.CFG", ENOENT, "drive D: is not mapped (set QUILLDEX_DRIVE_D)"},
      {"d:bbs\\quilldex.cfg", ENOENT, "drive d: is not mapped (set QUILLDEX_DRIVE_D)"},
      {"E:\\X", EISDIR, "drive E: is not mapped (set QUILLDEX_DRIVE_E)"},
      {"C:\\BBS\\QDXZIP.CFG", ENOENT, none + drive + "/Bbs/QDXZIP.CFG)"},
      {"c:\\bbs\\sub\\x.fms", ENOENT, none + drive + "/Bbs/sub/x.fms)"},
      {"C:\\BBS\\CAT1.FMS\\X", ENOTDIR, "Not a directory (" + drive + "/Bbs/Cat1.Fms/X)"},
      {"W:\\BBS\\QUILLDEX.CFG", ENOENT, none + dir.file("wrong") + "/BBS/QUILLDEX.CFG)"},
      {"C:\\BBS\\CAT1.FMS", EIO, ""},
      {"C:\\BBS\\CAT1.FMS", 0, ""},
      {"D:\\BBS\\QUILLDEX.CFG", 0, ""},
      {"BBS\\QUILLDEX.CFG", ENOENT, ""},
      {"lnode", ENOMEM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // The path in a reason keeps the components that were found under their real names and the
    // rest as written: c:\bbs\sub\x.fms becomes Bbs/sub/x.fms, where resolve_existing would leave
    // bbs.
    EXPECT_EQ(drive_failure_reason(c.written, c.err, env), c.reason);
  }
  EXPECT_EQ(path_looked_for("C:\\bbs\\cat1.fms", env), drive + "/Bbs/Cat1.Fms");
}

}  // namespace
}  // namespace qx
