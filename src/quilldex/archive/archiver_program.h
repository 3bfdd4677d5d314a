// Which program the archiver command starts. A line 9 that names PKZIP,
// LHA or ARJ by its DOS name (a board's own configuration) runs the adapter
// of that kind that comes with quilldex, installed beside it, before
// anything of that name on PATH: the DOS programs cannot run here, and
// Debian's programs of those names take other command lines. Any other
// line 9 runs as the shell finds its first word.
#pragma once

#include <string>
#include <string_view>

#include "textfile/dos_path.h"

namespace qx {

// The directory of the adapters that come with this program: its own
// directory (from /proc/self/exe) and the path from the installed programs
// to the installed adapters, normally <prefix>/bin/../libexec/quilldex.
// Empty when the program's own path cannot be read.
std::string shipped_adapter_dir();

// The adapter that line 9 (archiver) stands for, or empty when it runs as
// written: archiver is one word whose last component (after its last
// backslash or slash) is PKZIP, LHA or ARJ, or one of these with .EXE, in
// any letter case, and either a bare name or a path that names no file
// (its drive mapped); and adapter_dir holds an executable file named as
// the kind in small letters (pkzip, lha, arj). The path returned is
// adapter_dir joined with that name.
std::string dos_name_adapter(std::string_view archiver, std::string_view adapter_dir,
                             const EnvLookup& env = process_environment);

}  // namespace qx
