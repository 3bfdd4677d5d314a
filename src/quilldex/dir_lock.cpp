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
  // When getcwd fails, as for a path that does not fit the buffer with its terminating null, the
  // error names "." instead.
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

DirLock::DirLock() {
  fd_.fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_.fd < 0 || ::flock(fd_.fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close and getcwd, either of which may overwrite errno; a lock held elsewhere
    // gives EWOULDBLOCK here.
    int err = errno;
    fd_.close();
    throw FatalError{"Unable to lock working directory", working_directory(), err};
  }
}

}  // namespace qx
