// Findings about the places the configuration names: mapped drives, the
// archiver program, the list file's directory, the header and footer.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "quilldex/check/check.h"
#include "textfile/read_helpers.h"

namespace qx {
namespace {

bool is_program(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

// Where the shell that runs the archiver command finds its first word: the
// file it names when it holds a directory (its drive mapped), else the
// first directory of PATH that has it. Empty when there is none; tried is
// the path looked at, for a word with a directory.
bool find_program(std::string_view word, const EnvLookup& env, std::string& tried) {
  if (word.find_first_of("/\\") != std::string_view::npos || map_drive(word, env).root.size()) {
    tried = resolve_existing(word, env);
    return is_program(tried);
  }
  const char* path = env("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0;;) {
    std::size_t colon = dirs.find(':', start);
    std::string_view dir = dirs.substr(start, colon - start);
    if (is_program((dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(word)))
      return true;
    if (colon == std::string_view::npos) return false;
    start = colon + 1;
  }
}

// Why a run could not create the list in dir, or empty when it can.
std::string unwritable(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return "a read-only file system";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

}  // namespace

Findings check_places(std::string_view config_path, const Config& config, const EnvLookup& env,
                      bool settings_moved) {
  Findings out;
  auto add = [&](std::int64_t line, std::string text) {
    out.push_back({std::string(config_path), line, std::move(text)});
  };
  // The command's first word, which the shell looks for.
  const std::size_t first =
      std::min(config.archiver.find_first_not_of(' '), config.archiver.size());
  const std::string archiver =
      config.archiver.substr(first, config.archiver.find(' ', first) - first);
  struct Named {
    int line;
    const std::string& path;
  };
  for (const Named& n :
       {Named{1, config.fmsfile}, Named{2, config.dirfile}, Named{3, config.listfile},
        Named{7, config.headerfile}, Named{8, config.footerfile}, Named{9, archiver}}) {
    std::string unmapped = unmapped_drive_reason(n.path, env);
    if (!unmapped.empty()) {
      add(n.line, n.path + ": " + unmapped + "; set it to the directory that stands for the drive");
    }
  }
  std::string tried;
  if (!settings_moved && !archiver.empty() && unmapped_drive_reason(archiver, env).empty() &&
      !find_program(archiver, env, tried)) {
    add(9, "archiver " + archiver + " is not found " +
               (tried.empty() ? std::string("in PATH") : "(tried " + tried + ")") +
               "; correct the name on the line or install the archiver");
  }
  if (!config.listfile.empty() && unmapped_drive_reason(config.listfile, env).empty()) {
    std::string host = resolve_for_create(config.listfile, env);
    std::size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    std::string why = unwritable(dir);
    if (!why.empty()) {
      add(3, "the list file's directory " + dir + " is not writable (" + why +
                 "); correct the path or make the directory writable");
    }
  }
  return out;
}

Findings check_text_file(std::string_view config_path, int line, std::string_view path,
                         TextReader& in) {
  const char* what = line == 7 ? "header file " : "footer file ";
  if (!in.open(path, FileKind::kRegular)) {
    const int err = errno;
    return {{std::string(config_path), line,
             what + std::string(path) + " cannot be opened (" + open_failure_reason(path, err) +
                 "); correct the path, or leave the line empty for none"}};
  }
  if (in.skipped_mark()) return {{std::string(path), 1, std::string(kMarkFinding)}};
  return {};
}

}  // namespace qx
