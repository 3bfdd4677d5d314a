// The archiver step: packs the finished master list with the configured
// archiver, its output shown in the status panel, checks that this run made
// the archive, and deletes the plain list.
#pragma once

#include <string>
#include <string_view>

#include "console/conwin.h"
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

// What ends every archiver command: the archiver's own report goes to the
// console window, not to a file.
inline constexpr std::string_view kToNul = " > NUL";

// The longest archiver command that runs, counted without kToNul: the
// command window's limit (kMaxCommand) less those 6 characters, so 117.
inline constexpr std::size_t kMaxArchiverCommand = kMaxCommand - kToNul.size();

// The command: archiver as written, the switch, the archive base, a blank,
// the list file as written, and kToNul.
std::string archive_command(std::string_view archiver, std::string_view listfile);

// The archive file whose existence proves the step: base plus extension.
std::string archive_name(std::string_view archiver, std::string_view listfile);

// How long the archiver may run, in milliseconds: the setting of
// QUILLDEX_ARCHIVER_TIMEOUT (value or null) when it is a whole number of
// seconds from 1 to 1000000000, else the default of 30 minutes.
inline constexpr long long kDefaultArchiverSeconds = 30 * 60;
long long archiver_time_limit_ms(const char* setting);

// Why the archiver step failed, for the report in place of an errno text,
// or "" when it did not: the command was not run (too long, no shell), the
// time limit ended it ("timed out"), it ended by a signal or with an exit
// status other than 0 (127: "archiver not found"), or it exited 0 and no
// new archive is there (new_archive false). command_length counts the
// command without kToNul.
std::string archiver_failure(const WindowRun& run, std::size_t command_length, bool new_archive);

// Runs the archiver in the status panel's interior (the adapter installed
// with the program in place of a PKZIP, LHA or ARJ named by its DOS name,
// archiver_program.h), for at most the time limit that
// QUILLDEX_ARCHIVER_TIMEOUT sets, and deletes the list file once
// the archive is there. Throws FatalError "Unable to create ZIP file: "
// with the archive name, archiver_failure's reason and the archiver's last
// 5 lines of output as details when the archiver failed or this run did
// not make the archive, and with the drive's reason, before anything runs,
// when the archiver names a drive that is not mapped; the list file then
// stays.
void archive_list(const std::string& archiver, const std::string& listfile, StatusPanel& status);

}  // namespace qx
