/*
 * Checks the splitting of host paths, from bare names to a trailing slash, and the error numbers
 * sync_directory returns for paths it cannot open as directories.
 */
#include "textfile/host_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace qx {
namespace {

TEST(HostDir, SplitsAtTheLastSlash) {
  struct Case {
    std::string path, dir, name;
  };
  const Case cases[] = {
      {"MASTER.TXT", ".", "MASTER.TXT"},
      {"/MASTER.TXT", "/", "MASTER.TXT"},
      {"/srv/bbs/MASTER.TXT", "/srv/bbs", "MASTER.TXT"},
      {"bbs/www", "bbs", "www"},
      {"bbs/", "bbs", ""},
  };
  for (const Case& c : cases) {
    auto [dir, name] = split_host_path(c.path);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(HostDir, SyncsADirectoryAndNamesWhatCannotBe) {
  EXPECT_EQ(sync_directory("."), 0);
  EXPECT_EQ(sync_directory("/nonexistent-directory-of-the-test"), ENOENT);
  // The path exists, but O_DIRECTORY makes the open itself fail, so no sync is tried.
  EXPECT_EQ(sync_directory("/dev/null"), ENOTDIR);
}

}  // namespace
}  // namespace qx
