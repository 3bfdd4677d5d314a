// The adapter that stands for an archiver named by its DOS name.
#include "quilldex/archive/archiver_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "quilldex/archive/archiver.h"
#include "textfile/ascii.h"

namespace qx {
namespace {

bool is_program(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The kind in small letters when the last component of archiver is the
// kind's DOS name, with or without .EXE; else empty.
std::string dos_name_kind(std::string_view archiver) {
  const std::string kind = archiver_kind(archiver);
  if (kind != "PKZIP" && kind != "LHA" && kind != "ARJ") return "";
  const std::size_t sep = archiver.find_last_of("\\/");
  const std::string last =
      upper_ascii(archiver.substr(sep == std::string_view::npos ? 0 : sep + 1));
  if (last != kind && last != kind + ".EXE") return "";
  return lower_ascii(kind);
}

}  // namespace

std::string shipped_adapter_dir() {
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "";
  std::string self(buf.data(), static_cast<std::size_t>(n));
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return "";
  self.resize(slash + 1);
  // Defined by the build: the path from the installed programs' directory
  // to the adapters', as the build installs them.
  self += QX_ADAPTERS_FROM_BIN;
  // The program's own path has no links in it, so "bin/.." is the prefix.
  std::string dir = std::filesystem::path(self).lexically_normal().string();
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string dos_name_adapter(std::string_view archiver, std::string_view adapter_dir,
                             const EnvLookup& env) {
  if (adapter_dir.empty() || archiver.find(' ') != std::string_view::npos) return "";
  const std::string kind = dos_name_kind(archiver);
  if (kind.empty()) return "";
  // A path runs the file it names when there is one; a drive that is not
  // mapped is the run's to report.
  if (archiver.find_first_of("\\/") != std::string_view::npos ||
      !map_drive(archiver, env).root.empty()) {
    if (!unmapped_drive_reason(archiver, env).empty()) return "";
    if (::access(resolve_existing(archiver, env).c_str(), F_OK) == 0) return "";
  }
  std::string adapter(adapter_dir);
  adapter += '/';
  adapter += kind;
  return is_program(adapter) ? adapter : "";
}

}  // namespace qx
