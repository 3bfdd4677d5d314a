// The archiver step: command, archive name, and the check of the archive.
#include "quilldex/archive/archiver.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/output_tail.h"
#include "quilldex/archive/archiver_program.h"
#include "quilldex/fatal_error.h"
#include "textfile/dos_path.h"

namespace qx {
namespace {

// How many of the archiver's last lines of output a failure reports.
constexpr std::size_t kArchiverLinesShown = 5;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Position of the first byte matching pred that follows a byte not matching
// it: a run of matching bytes at the very start is no cut point.
template <typename Pred>
std::size_t cut_point(std::string_view s, Pred pred) {
  std::size_t i = 0;
  while (i < s.size() && pred(s[i])) ++i;
  while (i < s.size() && !pred(s[i])) ++i;
  return i;
}

// The moment from which a file counts as made by this run. File times come
// from the kernel's coarse clock, which lags the clock read here by up to a
// tick, and some file systems keep whole seconds (FAT even two): so the
// start is rounded down to the second and one second more is allowed. An
// archive older than that is left from an earlier run.
time_t fresh_since() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - 1;
}

// The regular file at host, and that it is a different file from the list.
bool is_new_archive(const std::string& host, const std::string& list_host, time_t since) {
  struct stat st, list_st;
  if (::stat(host.c_str(), &st) != 0) return false;
  if (st.st_mtim.tv_sec < since) return false;
  // With a list file path that has no dot and an archiver of unknown kind,
  // the name tested is the list file itself, which proves nothing.
  if (::stat(list_host.c_str(), &list_st) == 0 && st.st_dev == list_st.st_dev &&
      st.st_ino == list_st.st_ino) {
    return false;
  }
  return true;
}

}  // namespace

std::string archiver_kind(std::string_view archiver) {
  std::string rev(archiver.rbegin(), archiver.rend());
  rev.resize(cut_point(rev, is_separator));
  std::string last(rev.rbegin(), rev.rend());
  last.resize(cut_point(last, [](char c) { return c == '.'; }));
  return upper_ascii(last);
}

std::string archive_base(std::string_view listfile) {
  return std::string(listfile.substr(0, cut_point(listfile, [](char c) { return c == '.'; })));
}

std::string_view archiver_switch(std::string_view kind) {
  return kind == "PKZIP" ? " -a " : " a ";
}

std::string_view archive_extension(std::string_view kind) {
  if (kind == "PKZIP") return ".ZIP";
  if (kind == "LHA") return ".LZH";
  if (kind == "ARJ") return ".ARJ";
  return "";
}

std::string archive_command(std::string_view archiver, std::string_view listfile) {
  std::string cmd(archiver);
  cmd += archiver_switch(archiver_kind(archiver));
  cmd += archive_base(listfile);
  cmd += ' ';
  cmd += listfile;
  cmd += kToNul;
  return cmd;
}

std::string archive_name(std::string_view archiver, std::string_view listfile) {
  return archive_base(listfile) + std::string(archive_extension(archiver_kind(archiver)));
}

long long archiver_time_limit_ms(const char* setting) {
  constexpr long long kMaxSeconds = 1'000'000'000;
  long long seconds = 0;
  bool valid = setting != nullptr && *setting != '\0';
  for (const char* p = setting; valid && *p; ++p) {
    valid = *p >= '0' && *p <= '9' && seconds <= kMaxSeconds;
    if (valid) seconds = seconds * 10 + (*p - '0');
  }
  if (!valid || seconds < 1 || seconds > kMaxSeconds) seconds = kDefaultArchiverSeconds;
  return seconds * 1000;
}

std::string archiver_failure(const WindowRun& run, std::size_t command_length, bool new_archive) {
  if (run.too_long) {
    return "command too long (" + std::to_string(command_length) + " characters, at most " +
           std::to_string(kMaxArchiverCommand) + ")";
  }
  if (!run.started) {
    return "archiver not started (" + std::string(std::strerror(run.error)) + ")";
  }
  if (run.timed_out) return "timed out";
  const int st = run.wait_status;
  if (WIFSIGNALED(st)) {
    const int sig = WTERMSIG(st);
    const char* name = ::strsignal(sig);
    return "archiver ended by signal " + std::to_string(sig) + " (" + (name ? name : "?") + ")";
  }
  const int code = WIFEXITED(st) ? WEXITSTATUS(st) : 0;
  if (code == 127) return "archiver not found (exit status 127)";
  if (code == 126) return "archiver cannot be run (exit status 126)";
  std::string exited = "archiver exited with status " + std::to_string(code);
  // The shell gives 128 + n for a program that signal n ended.
  if (code > 128 && code - 128 < NSIG) {
    const char* name = ::strsignal(code - 128);
    exited += " (signal " + std::to_string(code - 128) + ", " + (name ? name : "?") + ")";
  }
  if (code != 0) return exited;
  if (!new_archive) return "no new archive (archiver exit status 0)";
  return "";
}

void archive_list(const std::string& archiver, const std::string& listfile, StatusPanel& status) {
  const std::string name = archive_name(archiver, listfile);
  // On a drive that is not mapped the archiver would be a relative name
  // that the shell cannot find; the drive is the cause to name.
  if (std::string unmapped = unmapped_drive_reason(archiver); !unmapped.empty())
    throw FatalError{"Unable to create ZIP file: ", name, 0, unmapped};
  const std::string command = archive_command(archiver, listfile);
  // PKZIP, LHA or ARJ by a DOS name runs the adapter installed with the
  // program; the command stays as written, for its limit and its report.
  const std::string adapter = dos_name_adapter(archiver, shipped_adapter_dir());
  const time_t since = fresh_since();
  const WindowRun run = status.run_in_window(
      command, archiver_time_limit_ms(std::getenv("QUILLDEX_ARCHIVER_TIMEOUT")), adapter);
  const std::string list_host = resolve_existing(listfile);
  const bool made = is_new_archive(resolve_existing(name), list_host, since);
  const std::string reason = archiver_failure(run, command.size() - kToNul.size(), made);
  if (!reason.empty()) {
    // An archive from an earlier run, or one that a failing archiver left,
    // proves nothing: the list stays.
    throw FatalError{"Unable to create ZIP file: ", name, 0, reason,
                     last_output_lines(run.output, kArchiverLinesShown)};
  }
  ::unlink(list_host.c_str());  // a list that cannot be deleted stays
}

}  // namespace qx
