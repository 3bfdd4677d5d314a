// A file descriptor owned by a scope: closed when the holder goes, with
// errno kept as the failure that ended the scope left it.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace qx {

struct Fd {
  int fd = -1;

  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  void close() {
    if (fd >= 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
    }
    fd = -1;
  }
};

}  // namespace qx
