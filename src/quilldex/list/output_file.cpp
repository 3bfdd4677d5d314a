// Writing an output beside the old one and renaming it into place.
#include "quilldex/list/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "console/termination.h"
#include "quilldex/fatal_error.h"
#include "textfile/dos_path.h"
#include "textfile/host_dir.h"

namespace qx {
namespace {

// The mode a new output gets: 0644 less the umask, as a created file
// would. Reading the umask sets it for a moment, so this runs before any
// worker thread of the run exists.
mode_t default_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, std::string_view noun, std::size_t write_back_every)
    : path_(path), host_(resolve_for_create(path)), write_back_every_(write_back_every) {
  open_message_ = "Unable to open ";
  open_message_ += noun;
  write_message_ = "Unable to write ";
  write_message_ += noun;
  mode_t mode = default_mode();
  struct stat st;
  if (::lstat(host_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      fail(open_message_, path_);
    }
    if (S_ISREG(st.st_mode)) {
      mode = st.st_mode & 07777;
    } else if (!S_ISLNK(st.st_mode)) {
      errno = EINVAL;  // a FIFO, device or socket is no output to replace
      fail(open_message_, path_);
    }
  } else if (errno != ENOENT) {
    fail(open_message_, path_);
  }
  auto [dir, name] = split_host_path(host_);
  // A hidden name that tells what it is; cut so it stays a legal name.
  std::string templ = dir == "/" ? std::string() : dir;
  templ += "/.";
  templ += name.substr(0, 200);
  templ += ".new.XXXXXX";
  {
    TerminationHeld held;  // the file and the note of it come together
    fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd_ < 0) fail(open_message_, path_);
    new_path_ = std::move(templ);  // moved, so nothing can fail once the file exists
    note_new_list(new_path_.c_str());
  }
  out_.attach(fd_);
  if (::fchmod(fd_, mode) != 0) {
    int err = errno;
    discard();  // no destructor runs for an object never made
    throw FatalError{open_message_, path_, err};
  }
  old_.fd = ::open(host_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old_.fd >= 0 && (::fstat(old_.fd, &st) != 0 || !S_ISREG(st.st_mode))) old_.close();
}

OutputFile::~OutputFile() {
  discard();
}

void OutputFile::discard() {
  int saved = errno;
  out_.close();
  if (!committed_ && !new_path_.empty()) {
    ::unlink(new_path_.c_str());
    forget_new_list(new_path_.c_str());
    new_path_.clear();
  }
  errno = saved;
}

void OutputFile::count_written(std::size_t n) {
  if (write_back_every_ == 0) return;
  since_write_back_ += n;
  if (since_write_back_ < write_back_every_) return;
  start_write_back();
}

void OutputFile::start_write_back() {
  since_write_back_ = 0;
  // Only a start: the sync at finish is what makes sure, and reports. A
  // system that cannot do this loses nothing but time.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void OutputFile::write(std::string_view text) {
  out_.write(text);
  count_written(text.size());
}

void OutputFile::write_raw(std::string_view bytes) {
  out_.write_raw(bytes);
  count_written(bytes.size());
}

void OutputFile::put_raw(std::string& text) {
  if (text.size() < kPutAt) return;
  write_raw(text);
  text.clear();
  check();
}

void OutputFile::check() const {
  if (out_.failed()) throw FatalError{write_message_, path_, out_.error()};
}

void OutputFile::fail_write(std::string reason) const {
  throw FatalError{write_message_, path_, 0, std::move(reason)};
}

void OutputFile::finish() {
  out_.sync();
  if (!out_.close()) throw FatalError{write_message_, path_, errno};
}

void OutputFile::commit() {
  {
    TerminationHeld held;
    if (::rename(new_path_.c_str(), host_.c_str()) != 0) fail(write_message_, path_);
    committed_ = true;
    forget_new_list(new_path_.c_str());
  }
  // Waits until the rename itself is on the disk. The new file is in place
  // and synced whatever this says: a failure here cannot undo the rename.
  (void)sync_directory(split_host_path(host_).first);
}

}  // namespace qx
