// Writing the master list beside the old one and renaming it into place.
#include "quilldex/list/list_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "console/termination.h"
#include "quilldex/fatal_error.h"
#include "textfile/dos_path.h"

namespace qx {
namespace {

// The directory part of a host path ("." for a bare name) and the name.
std::pair<std::string, std::string> split_path(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return {".", host};
  return {slash == 0 ? "/" : host.substr(0, slash), host.substr(slash + 1)};
}

// The mode a new list gets: 0644 less the umask, as a created file would.
// Reading the umask sets it for a moment, so this runs before any worker
// thread of the run exists.
mode_t default_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

// Waits until the rename itself is on the disk; a directory that cannot
// be synced (some file systems) leaves the list renamed all the same.
void sync_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ListReplacement::ListReplacement(const std::string& listfile)
    : listfile_(listfile), host_(resolve_for_create(listfile)) {
  mode_t mode = default_mode();
  struct stat st;
  if (::lstat(host_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      fail("Unable to open output file", listfile_);
    }
    if (S_ISREG(st.st_mode)) {
      mode = st.st_mode & 07777;
    } else if (!S_ISLNK(st.st_mode)) {
      errno = EINVAL;  // a FIFO, device or socket is no list to replace
      fail("Unable to open output file", listfile_);
    }
  } else if (errno != ENOENT) {
    fail("Unable to open output file", listfile_);
  }
  auto [dir, name] = split_path(host_);
  // A hidden name that tells what it is; cut so it stays a legal name.
  std::string templ = (dir == "/" ? "" : dir) + "/." + name.substr(0, 200) + ".new.XXXXXX";
  {
    TerminationHeld held;  // the file and the note of it come together
    fd_.fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd_.fd < 0) fail("Unable to open output file", listfile_);
    new_path_ = std::move(templ);  // moved, so nothing can fail once the file exists
    note_new_list(new_path_.c_str());
  }
  if (::fchmod(fd_.fd, mode) != 0) {
    int err = errno;
    discard();  // no destructor runs for an object never made
    throw FatalError{"Unable to open output file", listfile_, err};
  }
}

ListReplacement::~ListReplacement() {
  discard();
}

void ListReplacement::discard() {
  int saved = errno;
  fd_.close();
  if (!committed_ && !new_path_.empty()) {
    ::unlink(new_path_.c_str());
    forget_new_list();
    new_path_.clear();
  }
  errno = saved;
}

int ListReplacement::take_fd() {
  int fd = fd_.fd;
  fd_.fd = -1;
  return fd;
}

void ListReplacement::commit() {
  {
    TerminationHeld held;
    if (::rename(new_path_.c_str(), host_.c_str()) != 0)
      fail("Unable to write output file", listfile_);
    committed_ = true;
    forget_new_list();
  }
  sync_directory(split_path(host_).first);
}

void refuse_list_among_inputs(const std::string& listfile, const std::vector<NamedInput>& inputs) {
  struct stat list;
  if (::stat(resolve_existing(listfile).c_str(), &list) != 0) return;  // no list yet
  for (const auto& [what, path] : inputs) {
    struct stat in;
    if (path.empty() || ::stat(resolve_existing(path).c_str(), &in) != 0) continue;
    if (in.st_dev == list.st_dev && in.st_ino == list.st_ino)
      throw FatalError{"Output file is also the " + what + " file", listfile, EINVAL};
  }
}

}  // namespace qx
