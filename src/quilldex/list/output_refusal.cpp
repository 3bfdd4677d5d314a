// Telling whether an output path names one of the run's files.
#include "quilldex/list/output_refusal.h"

#include <sys/stat.h>

#include <cstdlib>

#include "quilldex/fatal_error.h"
#include "textfile/ascii.h"
#include "textfile/dos_path.h"
#include "textfile/host_dir.h"

namespace qx {
namespace {

// A directory made absolute and free of links, or "" when it cannot be.
std::string real_directory(const std::string& dir) {
  char* real = ::realpath(dir.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string r = real;
  std::free(real);
  return r;
}

// Where a path leads on this system: its directory made absolute and free of
// links where it exists, its last component as written.
std::string host_identity(const std::string& dos_path) {
  const std::string host = resolve_for_create(dos_path);
  auto [dir, name] = split_host_path(host);
  const std::string real = real_directory(dir);
  if (real.empty()) return host;
  return (real == "/" ? std::string() : real) + "/" + name;
}

}  // namespace

const NamedInput* output_among(const std::string& output, const std::vector<NamedInput>& named) {
  struct stat out;
  const bool out_exists = ::stat(resolve_existing(output).c_str(), &out) == 0;
  const std::string out_host = host_identity(output);
  for (const NamedInput& n : named) {
    if (n.second.empty()) continue;
    struct stat in;
    const bool same = out_exists && ::stat(resolve_existing(n.second).c_str(), &in) == 0
                          ? in.st_dev == out.st_dev && in.st_ino == out.st_ino
                          : host_identity(n.second) == out_host;
    if (same) return &n;
  }
  return nullptr;
}

void refuse_output_among(const std::string& output, const std::vector<NamedInput>& named) {
  if (const NamedInput* n = output_among(output, named))
    throw FatalError{"Output file is also the " + n->first + " file", output, 0};
}

bool names_temporary(const std::string& output, const std::vector<std::string>& temporaries) {
  auto [dir, name] = split_host_path(resolve_for_create(output));
  const std::string here = real_directory(".");
  if (here.empty() || real_directory(dir) != here) return false;
  for (const std::string& t : temporaries)
    if (equal_ignoring_case(t, name)) return true;
  return false;
}

void refuse_temporary_names(const std::string& output,
                            const std::vector<std::string>& temporaries) {
  if (names_temporary(output, temporaries))
    throw FatalError{"Output file is also the temporary file", output, 0};
}

}  // namespace qx
