// DOS file names on a POSIX system: backslashes separate directories, and a
// component that does not exist as written is matched ignoring the case of
// a-z, as DOS would. Paths are shown to the operator as written; only the
// resolved form is handed to the system.
#pragma once

#include <string>
#include <string_view>

#include "textfile/ascii.h"

namespace qx {

// The path with every backslash turned into a slash. Nothing else changes.
std::string host_path(std::string_view dos_path);

// The host path of an existing file named by dos_path: the path as written
// when it exists, else each component matched case-insensitively (an exact
// match first, then the first case-insensitive match in name order). When no
// match exists the plain host path is returned, so opening it fails as usual.
std::string resolve_existing(std::string_view dos_path);

// The host path for a file about to be created: its directory resolved as
// resolve_existing does, its last component as written.
std::string resolve_for_create(std::string_view dos_path);

}  // namespace qx
