// The archiver step: command, archive name, and the check of the archive.
#include "quilldex/archive/archiver.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "quilldex/fatal_error.h"
#include "textfile/dos_path.h"

namespace qx {
namespace {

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
  cmd += " > NUL";
  return cmd;
}

std::string archive_name(std::string_view archiver, std::string_view listfile) {
  return archive_base(listfile) + std::string(archive_extension(archiver_kind(archiver)));
}

void archive_list(const std::string& archiver, const std::string& listfile, StatusPanel& status) {
  time_t since = fresh_since();
  status.run_in_window(archive_command(archiver, listfile));
  std::string name = archive_name(archiver, listfile);
  std::string list_host = resolve_existing(listfile);
  if (!is_new_archive(resolve_existing(name), list_host, since)) {
    // Missing, or stale from an earlier run: either way the archive this
    // run should have made is not there.
    errno = ENOENT;
    fail("Unable to create ZIP file: ", name);
  }
  ::unlink(list_host.c_str());  // a list that cannot be deleted stays
}

}  // namespace qx
