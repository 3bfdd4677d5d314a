// The words of the archiver command on a mapped drive: mapped, quoted so
// that the shell hands each program the path whole, and the rest untouched.
#include "console/command_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "console/conwin.h"
#include "support/support.h"

namespace qx {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(CommandWords, MappedWordsReachTheShellWhole) {
  test::ScratchDir dir;
  // Blanks, a quote and a dollar in the drive's directory.
  const std::string drive = dir.file("it's a $HOME drive");
  std::filesystem::create_directories(drive + "/Util");
  std::filesystem::create_directories(drive + "/bbs");
  test::write_file(drive + "/Util/pkzip.exe", "");
  test::write_file(drive + "/bbs/Master.Lst", "");
  EnvLookup env = env_of({{"QUILLDEX_DRIVE_C", drive}});

  struct Case {
    const char* command;             // as shell_command is given it
    std::vector<std::string> words;  // what the shell passes on
  };
  const Case cases[] = {
      {"C:\\UTIL\\PKZIP.EXE -a C:\\BBS\\MASTER C:\\BBS\\MASTER.LST > NUL",
       {drive + "/Util/pkzip.exe", "-a", drive + "/bbs/MASTER", drive + "/bbs/Master.Lst"}},
      {"c:bbs\\master.lst  D:\\X.LST", {drive + "/bbs/Master.Lst", "D:/X.LST"}},
      {"arj a MASTER MASTER.LST > NUL", {"arj", "a", "MASTER", "MASTER.LST"}},
      {"x=C:\\BBS\\MASTER.LST", {"x=C:/BBS/MASTER.LST"}},  // not at the word's start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string line = shell_command(c.command, env);
    test::RunResult r = test::run({"/bin/sh", "-c", "printf '[%s]\\n' " + line});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want;
    for (const std::string& w : c.words) want += "[" + w + "]\n";
    EXPECT_EQ(r.out, want) << line;
  }
}

// The program that stands for the command's first word takes its place,
// one word for the shell whatever it holds; the rest is mapped as ever.
TEST(CommandWords, AProgramTakesThePlaceOfTheFirstWord) {
  test::ScratchDir dir;
  const std::string drive = dir.file("drive");
  std::filesystem::create_directories(drive + "/bbs");
  test::write_file(drive + "/bbs/Master.Lst", "");
  EnvLookup env = env_of({{"QUILLDEX_DRIVE_C", drive}});
  const std::string program = dir.file("it's/lib exec/arj");
  std::string line =
      shell_command("C:\\UTIL\\ARJ.EXE a C:\\BBS\\MASTER C:\\BBS\\MASTER.LST > NUL", env, program);
  test::RunResult r = test::run({"/bin/sh", "-c", "printf '[%s]\\n' " + line});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "[" + program + "]\n[a]\n[" + drive + "/bbs/MASTER]\n[" + drive + "/bbs/Master.Lst]\n")
      << line;
  EXPECT_EQ(shell_command("PKZIP", env, "/opt/pkzip"), "'/opt/pkzip'");
}

TEST(CommandWords, OnlyMappedDrivesChangeAndBlanksStay) {
  EnvLookup env = env_of({{"QUILLDEX_DRIVE_C", "/srv/dos board"}});
  struct Case {
    const char* command;
    const char* mapped;
  };
  const Case cases[] = {
      {"C:/BBS/NEW.LST", "'/srv/dos board/BBS/NEW.LST'"},
      {"  pkzip  -a   C:/M   D:/M.LST ", "  pkzip  -a   '/srv/dos board/M'   D:/M.LST "},
      {"C:", "'/srv/dos board'"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(map_drive_words(c.command, env), c.mapped) << c.command;
  EXPECT_EQ(map_drive_words("pkzip -a C:/M C:/M.LST", env_of({})), "pkzip -a C:/M C:/M.LST");
}

}  // namespace
}  // namespace qx
