// The words of a shell command that name files on a mapped DOS drive: the
// command keeps its text as written, and only the shell is given the paths
// that the file system knows.
#pragma once

#include <string>
#include <string_view>

#include "textfile/dos_path.h"

namespace qx {

// The command with every blank-separated word that begins with the prefix
// of a mapped drive (see map_drive) replaced by the file-system path it
// names, quoted for /bin/sh: the existing file it names, or else the path
// of a file to create there (its directory resolved, its last component as
// written). Every other byte stays as it is.
std::string map_drive_words(std::string_view command, const EnvLookup& env = process_environment);

// The text as one word for /bin/sh: in single quotes, each single quote in
// it written as '"'"'.
std::string shell_word(std::string_view text);

}  // namespace qx
