// Which line 9 stands for an adapter installed with the program: PKZIP,
// LHA and ARJ by their DOS names, bare or as a path that names no file.
#include "quilldex/archive/archiver_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "support/support.h"

namespace qx {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(DosNameAdapter, PkzipLhaAndArjByTheirDosNames) {
  test::ScratchDir dir;
  const std::string adapters = dir.file("libexec/quilldex");
  const std::string drive = dir.file("drive");
  std::filesystem::create_directories(adapters);
  std::filesystem::create_directories(drive + "/Util");
  for (const char* a : {"pkzip", "lha"}) {
    test::write_file(adapters + "/" + a, "#!/bin/sh\n");
    ASSERT_EQ(::chmod((adapters + "/" + a).c_str(), 0755), 0);
  }
  test::write_file(adapters + "/arj", "not executable\n");
  test::write_file(drive + "/Util/pkzip.exe", "");  // a board's own DOS program
  const EnvLookup env = env_of({{"QUILLDEX_DRIVE_C", drive}});
  struct Case {
    const char* archiver;
    std::string adapter;
  };
  const Case cases[] = {
      {"PKZIP", adapters + "/pkzip"},
      {"pkzip", adapters + "/pkzip"},
      {"PkZip.Exe", adapters + "/pkzip"},
      {"LHA.EXE", adapters + "/lha"},
      // A path that names no file on its mapped drive, or none at all.
      {"C:\\UTIL\\LHA.EXE", adapters + "/lha"},
      {"c:\\dos\\pkzip", adapters + "/pkzip"},
      {"/opt/none/lha", adapters + "/lha"},
      // A file that is there is run as it is.
      {"C:\\UTIL\\PKZIP.EXE", ""},
      // A drive that is not mapped is the run's to report.
      {"D:\\UTIL\\LHA.EXE", ""},
      // Not the DOS names, or more than the name.
      {"PKZIP.COM", ""},
      {"PKZIPX", ""},
      {"C:PKZIP.EXE", ""},
      {"PKZIP -ex", ""},
      {"ZOO", ""},
      {"", ""},
      // No executable adapter of the kind.
      {"ARJ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_name_adapter(c.archiver, adapters, env), c.adapter) << c.archiver;
  }
  EXPECT_EQ(dos_name_adapter("PKZIP", "", env), "");
  EXPECT_EQ(dos_name_adapter("PKZIP", dir.file("none"), env), "");
}

// The test program's own directory, then the path to where the package
// puts the adapters beside the programs.
TEST(ShippedAdapterDir, BesideTheProgramsOwnDirectory) {
  const std::string dir = shipped_adapter_dir();
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string prefix =
      std::filesystem::path(self).parent_path().parent_path().lexically_normal().string();
  EXPECT_EQ(dir, prefix + "/libexec/quilldex");
}

}  // namespace
}  // namespace qx
