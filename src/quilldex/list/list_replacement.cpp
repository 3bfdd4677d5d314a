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
#include "textfile/ascii.h"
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

ListReplacement::ListReplacement(const std::string& path, std::string open_message,
                                 std::string write_message)
    : listfile_(path),
      open_message_(std::move(open_message)),
      write_message_(std::move(write_message)),
      host_(resolve_for_create(path)) {
  mode_t mode = default_mode();
  struct stat st;
  if (::lstat(host_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      fail(open_message_, listfile_);
    }
    if (S_ISREG(st.st_mode)) {
      mode = st.st_mode & 07777;
    } else if (!S_ISLNK(st.st_mode)) {
      errno = EINVAL;  // a FIFO, device or socket is no list to replace
      fail(open_message_, listfile_);
    }
  } else if (errno != ENOENT) {
    fail(open_message_, listfile_);
  }
  auto [dir, name] = split_path(host_);
  // A hidden name that tells what it is; cut so it stays a legal name.
  std::string templ = (dir == "/" ? "" : dir) + "/." + name.substr(0, 200) + ".new.XXXXXX";
  {
    TerminationHeld held;  // the file and the note of it come together
    fd_.fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd_.fd < 0) fail(open_message_, listfile_);
    new_path_ = std::move(templ);  // moved, so nothing can fail once the file exists
    note_new_list(new_path_.c_str());
  }
  if (::fchmod(fd_.fd, mode) != 0) {
    int err = errno;
    discard();  // no destructor runs for an object never made
    throw FatalError{open_message_, listfile_, err};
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
    forget_new_list(new_path_.c_str());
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
    if (::rename(new_path_.c_str(), host_.c_str()) != 0) fail(write_message_, listfile_);
    committed_ = true;
    forget_new_list(new_path_.c_str());
  }
  sync_directory(split_path(host_).first);
}

namespace {

// Where a path leads on this system: its directory made absolute and free of
// links where it exists, its last component as written.
std::string host_identity(const std::string& dos_path) {
  const std::string host = resolve_for_create(dos_path);
  auto [dir, name] = split_path(host);
  char* real = ::realpath(dir.c_str(), nullptr);
  if (real == nullptr) return host;
  std::string r = real;
  std::free(real);
  return (r == "/" ? "" : r) + "/" + name;
}

}  // namespace

const NamedInput* output_among(const std::string& output, const std::vector<NamedInput>& named) {
  struct stat out;
  const bool out_exists = ::stat(resolve_existing(output).c_str(), &out) == 0;
  const auto [out_dir, out_name] = split_path(host_identity(output));
  for (const NamedInput& n : named) {
    if (n.second.empty()) continue;
    struct stat in;
    if (out_exists && ::stat(resolve_existing(n.second).c_str(), &in) == 0) {
      if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) return &n;
      continue;
    }
    const auto [dir, name] = split_path(host_identity(n.second));
    if (dir == out_dir && equal_ignoring_case(name, out_name)) return &n;
  }
  return nullptr;
}

void refuse_output_among(const std::string& output, const std::vector<NamedInput>& named) {
  if (const NamedInput* n = output_among(output, named))
    throw FatalError{"Output file is also the " + n->first + " file", output, 0};
}

}  // namespace qx
