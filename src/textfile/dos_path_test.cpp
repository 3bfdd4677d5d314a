#include "textfile/dos_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/support.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

TEST(DosPath, BackslashesBecomeSlashes) {
  EXPECT_EQ(host_path("C:\\BBS\\FILES.FMS"), "C:/BBS/FILES.FMS");
  EXPECT_EQ(host_path("a/b\\c"), "a/b/c");
  EXPECT_EQ(upper_ascii("master.zip\xe4"), "MASTER.ZIP\xe4");
}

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
  EXPECT_EQ(resolve_existing(dir.path() + "/BBS/FILES/OTHER.FMS"),
            dir.path() + "/Bbs/Files/Other.Fms");
  EXPECT_TRUE(test::file_exists(resolve_existing(dir.path() + "\\bBs\\fIlEs\\other.fms")));
  EXPECT_FALSE(test::file_exists(resolve_existing(dir.path() + "/BBS/NOPE/OTHER.FMS")));
  // Unmatched paths come back as written, so opening them fails as usual.
  EXPECT_EQ(resolve_existing(dir.path() + "\\BBS\\X"), dir.path() + "/BBS/X");

  TextReader r;
  ASSERT_TRUE(r.open(dir.path() + "\\BBS\\FILES\\OTHER.FMS"));
  EXPECT_EQ(r.read_piece(), "o");

  EXPECT_EQ(resolve_for_create(dir.path() + "\\BBS\\NEW.LST"), dir.path() + "/Bbs/NEW.LST");
}

TEST(DosPath, RelativePathsResolveFromTheWorkingDirectory) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir.file("sub"));
  test::write_file(dir.file("sub/File.Txt"), "x");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(resolve_existing("SUB\\FILE.TXT"), "sub/File.Txt");
  EXPECT_EQ(resolve_existing(".\\SUB\\FILE.TXT"), "./sub/File.Txt");
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace qx
