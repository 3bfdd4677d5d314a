// DOS file-name resolution: backslashes and case-insensitive components.
#include "textfile/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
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

// Resolves every component of host; returns false when one cannot be found.
bool resolve_components(const std::string& host, std::string& out) {
  std::string cur = (!host.empty() && host[0] == '/') ? "/" : "";
  std::size_t i = 0;
  while (i < host.size()) {
    std::size_t j = host.find('/', i);
    if (j == std::string::npos) j = host.size();
    std::string comp = host.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string candidate = join(cur, comp);
    if (comp == "." || comp == ".." || exists(candidate)) {
      cur = candidate;
      continue;
    }
    std::string match;
    if (!find_case_insensitive(cur, comp, match)) return false;
    cur = join(cur, match);
  }
  out = cur;
  return true;
}

}  // namespace

std::string host_path(std::string_view dos_path) {
  std::string s(dos_path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string resolve_existing(std::string_view dos_path) {
  std::string host = host_path(dos_path);
  if (host.empty() || exists(host)) return host;
  std::string resolved;
  if (resolve_components(host, resolved) && !resolved.empty()) return resolved;
  return host;
}

std::string resolve_for_create(std::string_view dos_path) {
  std::string host = host_path(dos_path);
  std::size_t slash = host.rfind('/');
  if (slash == std::string::npos || exists(host)) return host;
  std::string dir = host.substr(0, slash);
  if (dir.empty()) return host;  // a file in the root directory
  std::string resolved = resolve_existing(dir);
  return resolved + host.substr(slash);
}

}  // namespace qx
