// Scratch files for the fuzz targets: one temporary file and one private
// directory per fuzzing process, made on first use and removed at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qx::fuzz {

struct TempFile {
  std::string path;
  TempFile() {
    path = (std::filesystem::temp_directory_path() / "qxfuzz.XXXXXX").string();
    int fd = ::mkstemp(path.data());
    if (fd < 0) std::abort();
    ::close(fd);
  }
  ~TempFile() { std::remove(path.c_str()); }
};

struct WorkDir {
  std::string path;
  WorkDir() {
    path = (std::filesystem::temp_directory_path() / "qxfuzz.XXXXXX").string();
    if (!::mkdtemp(path.data())) std::abort();
  }
  ~WorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The process's temporary file, rewritten by each input.
inline const std::string& temp_path() {
  static const TempFile f;
  return f.path;
}

// The process's private directory.
inline const std::string& work_dir() {
  static const WorkDir dir;
  return dir.path;
}

}  // namespace qx::fuzz
