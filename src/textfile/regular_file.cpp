// Opening regular files without waiting on a FIFO or a device.
#include "textfile/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qx {

int open_regular(const std::string& host_path, int flags, mode_t mode) {
  int fd = ::open(host_path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) {
    // A FIFO without a reader refuses a writer with ENXIO: what the caller
    // needs to hear is that the path is no regular file.
    struct stat st;
    if (errno == ENXIO && ::lstat(host_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      errno = EINVAL;
    return -1;
  }
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  else if (!(flags & O_NONBLOCK)) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace qx
