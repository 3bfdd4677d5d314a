// The lock on the working directory.
#include "quilldex/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "quilldex/fatal_error.h"

namespace qx {
namespace {

std::string working_directory() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

DirLock::DirLock() {
  fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int err = fd_ < 0 ? errno : 0;
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    err = errno;
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) throw FatalError{"Unable to lock working directory", working_directory(), err};
}

DirLock::~DirLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qx
