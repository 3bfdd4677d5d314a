// The archiver step: packs the finished master list with the configured
// archiver, its output shown in the status panel, checks that this run made
// the archive, and deletes the plain list.
#pragma once

#include <string>
#include <string_view>

#include "quilldex/status_panel.h"

namespace qx {

// The archiver's base name upper-cased: the last component (after the last
// backslash or slash that follows some other byte) cut at its first dot
// that follows some other byte. C:\UTIL\PKZIP.EXE and /usr/bin/pkzip give
// PKZIP; C:PKZIP.EXE gives C:PKZIP.
std::string archiver_kind(std::string_view archiver);

// The list file path cut at its first dot that follows some other byte,
// anywhere in the path: C:\BBS.1\MASTER.LST gives C:\BBS, ..\MASTER.LST
// gives ..\MASTER.
std::string archive_base(std::string_view listfile);

// " -a " for PKZIP, " a " for every other kind.
std::string_view archiver_switch(std::string_view kind);

// ".ZIP", ".LZH", ".ARJ", or nothing for an unknown kind.
std::string_view archive_extension(std::string_view kind);

// The command: archiver as written, the switch, the archive base, a blank,
// the list file as written, and " > NUL".
std::string archive_command(std::string_view archiver, std::string_view listfile);

// The archive file whose existence proves the step: base plus extension.
std::string archive_name(std::string_view archiver, std::string_view listfile);

// Runs the archiver in the status panel's interior and deletes the list
// file once the archive is there. Throws FatalError "Unable to create ZIP
// file: " with the archive name when this run did not make the archive; the
// list file then stays.
void archive_list(const std::string& archiver, const std::string& listfile, StatusPanel& status);

}  // namespace qx
