// DOS file names on a POSIX system: a drive prefix L: stands for the
// directory that the environment variable QUILLDEX_DRIVE_L names,
// backslashes separate directories, and a component that does not exist as
// written is matched ignoring the case of a-z, as DOS would. Paths are shown
// to the operator as written; only the resolved form is handed to the system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "textfile/ascii.h"

namespace qx {

// Looks up an environment variable: its value, or null when it is unset.
using EnvLookup = std::function<const char*(const std::string& name)>;

// The process's own environment (getenv).
const char* process_environment(const std::string& name);

// Where a path as written lies before the DOS name rules apply. A path that
// begins with a drive prefix L: (a letter of either case and a colon) whose
// drive is mapped gets that directory as root and the text after the prefix
// as rest: with QUILLDEX_DRIVE_C=/srv/dosboard, C:\BBS\X.FMS and C:BBS\X.FMS
// both give root /srv/dosboard and a rest naming BBS\X.FMS below it. A
// drive is mapped when QUILLDEX_DRIVE_<L upper-cased> is set and not empty,
// or else QUILLDEX_DRIVE_<L lower-cased>. Any other path has an empty root
// and the whole path as rest.
struct DrivePath {
  std::string root;  // a directory of the file system, used exactly as given
  std::string rest;  // below root, by the DOS rules
};
DrivePath map_drive(std::string_view dos_path, const EnvLookup& env);

// The path with every backslash turned into a slash. Nothing else changes.
std::string host_path(std::string_view dos_path);

// The host path of an existing file named by dos_path: its drive mapped,
// then the path as written when it exists, else each component below the
// drive's directory matched case-insensitively (an exact match first, then
// the first case-insensitive match in name order). When no match exists the
// plain host path is returned, so opening it fails as usual.
std::string resolve_existing(std::string_view dos_path, const EnvLookup& env = process_environment);

// The host path for a file about to be created: its directory resolved as
// resolve_existing does, its last component as written.
std::string resolve_for_create(std::string_view dos_path,
                               const EnvLookup& env = process_environment);

// Why a path on a drive could not be opened, said in place of the bare
// errno text; empty when the path has no drive prefix, err is 0, or the
// errno text says it all. The forms:
//   "drive C: is not mapped (set QUILLDEX_DRIVE_C)": the drive of the
//     path, its letter as written, is not mapped, whatever err is (the
//     path was then taken as a relative name);
//   "No such file or directory (/srv/dosboard/BBS/QUILLDEX.CFG)": a mapped
//     path that names nothing (ENOENT, ENOTDIR), with the errno text and
//     the file-system path looked for (path_looked_for).
std::string drive_failure_reason(std::string_view dos_path, int err,
                                 const EnvLookup& env = process_environment);

// "drive C: is not mapped (set QUILLDEX_DRIVE_C)" for a path whose drive
// prefix names a drive that is not mapped; empty for any other path.
std::string unmapped_drive_reason(std::string_view dos_path,
                                  const EnvLookup& env = process_environment);

// The file-system path that the DOS name rules reach for dos_path: the
// existing file, or else the components found in their real names and the
// rest as written from the first component that none matches.
std::string path_looked_for(std::string_view dos_path, const EnvLookup& env = process_environment);

}  // namespace qx
