// DOS file-name resolution: drive letters, backslashes and case-insensitive
// components.
#include "textfile/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qx {
namespace {

bool exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The name in directory dir that equals comp ignoring case, first in byte
// order so the choice does not depend on the order of directory entries.
bool find_case_insensitive(const std::string& dir, const std::string& comp, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    if (equal_ignoring_case(e->d_name, comp)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (matches.empty()) return false;
  found = *std::min_element(matches.begin(), matches.end());
  return true;
}

// Resolves every component of rest below root (taken as it is; empty for
// an unmapped path). False when a component cannot be found; out is then
// what was found, in its real names, followed by the rest as written.
bool resolve_components(const std::string& root, const std::string& rest, std::string& out) {
  std::string cur = root;
  // Assigned by the string constructor: GCC 12 on aarch64 warns wrongly
  // (-Wrestrict) about assigning a literal here.
  if (cur.empty() && !rest.empty() && rest[0] == '/') cur = std::string(1, '/');
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    std::string comp = rest.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string candidate = join(cur, comp);
    if (comp == "." || comp == ".." || exists(candidate)) {
      cur = candidate;
      continue;
    }
    std::string match;
    if (!find_case_insensitive(cur, comp, match)) {
      out = join(cur, rest.substr(j - comp.size()));
      return false;
    }
    cur = join(cur, match);
  }
  out = cur;
  return true;
}

// The drive's directory, or "" when the drive is not mapped.
std::string drive_directory(char letter, const EnvLookup& env) {
  const std::string name = "QUILLDEX_DRIVE_";
  char upper_letter = upper_ascii(letter);
  char lower_letter = static_cast<char>(upper_letter - 'A' + 'a');
  for (char l : {upper_letter, lower_letter}) {
    const char* dir = env(name + l);
    if (dir && *dir) return dir;
  }
  return "";
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A mapped path as the file system names it before any case matching: the
// root, then the rest with slashes, one slash between them.
struct HostParts {
  std::string root;
  std::string rest;
  std::string whole() const {
    if (root.empty()) return rest;
    std::size_t skip = rest.find_first_not_of('/');
    if (skip == std::string::npos) return root;
    return join(root, rest.substr(skip));
  }
};

HostParts host_parts(std::string_view dos_path, const EnvLookup& env) {
  DrivePath d = map_drive(dos_path, env);
  return {d.root, host_path(d.rest)};
}

std::string resolve_parts(const HostParts& p) {
  std::string whole = p.whole();
  if (whole.empty() || exists(whole)) return whole;
  std::string resolved;
  if (resolve_components(p.root, p.rest, resolved) && !resolved.empty()) return resolved;
  return whole;
}

}  // namespace

const char* process_environment(const std::string& name) {
  return std::getenv(name.c_str());
}

DrivePath map_drive(std::string_view dos_path, const EnvLookup& env) {
  if (dos_path.size() >= 2 && is_letter(dos_path[0]) && dos_path[1] == ':') {
    std::string dir = drive_directory(dos_path[0], env);
    if (!dir.empty()) return {dir, std::string(dos_path.substr(2))};
  }
  return {"", std::string(dos_path)};
}

std::string host_path(std::string_view dos_path) {
  std::string s(dos_path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string unmapped_drive_reason(std::string_view dos_path, const EnvLookup& env) {
  if (dos_path.size() < 2 || !is_letter(dos_path[0]) || dos_path[1] != ':') return "";
  if (!drive_directory(dos_path[0], env).empty()) return "";
  std::string letter(1, dos_path[0]);
  return "drive " + letter + ": is not mapped (set QUILLDEX_DRIVE_" + upper_ascii(letter) + ")";
}

std::string path_looked_for(std::string_view dos_path, const EnvLookup& env) {
  HostParts p = host_parts(dos_path, env);
  std::string whole = p.whole();
  if (whole.empty() || exists(whole)) return whole;
  std::string found;
  resolve_components(p.root, p.rest, found);
  return found.empty() ? whole : found;
}

std::string drive_failure_reason(std::string_view dos_path, int err, const EnvLookup& env) {
  if (err == 0) return "";
  std::string unmapped = unmapped_drive_reason(dos_path, env);
  if (!unmapped.empty()) return unmapped;
  if ((err != ENOENT && err != ENOTDIR) || map_drive(dos_path, env).root.empty()) return "";
  return std::string(std::strerror(err)) + " (" + path_looked_for(dos_path, env) + ")";
}

std::string resolve_existing(std::string_view dos_path, const EnvLookup& env) {
  return resolve_parts(host_parts(dos_path, env));
}

std::string resolve_for_create(std::string_view dos_path, const EnvLookup& env) {
  HostParts p = host_parts(dos_path, env);
  std::string whole = p.whole();
  std::size_t slash = p.rest.rfind('/');
  if (slash == std::string::npos || exists(whole)) return whole;
  HostParts dir{p.root, p.rest.substr(0, slash)};
  if (dir.rest.find_first_not_of('/') == std::string::npos) return whole;  // in a root directory
  return join(resolve_parts(dir), p.rest.substr(slash + 1));
}

}  // namespace qx
