// Positioned reads and writes repeated until done.
#include "textfile/positioned_io.h"

#include <unistd.h>

#include <cerrno>

namespace qx {

bool write_all_at(int fd, const void* p, std::size_t n, std::int64_t at) {
  const auto* b = static_cast<const unsigned char*>(p);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, b, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    // A write of 0 bytes sets no errno, and trying again could loop forever, so it is made an
    // error here.
    if (w == 0) {
      errno = EIO;
      return false;
    }
    b += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

ssize_t read_up_to_at(int fd, void* p, std::size_t n, std::int64_t at) {
  auto* b = static_cast<unsigned char*>(p);
  std::size_t got = 0;
  while (got < n) {
    // Each call asks only for what is still lacking: with 3 of 8 bytes read, the next asks for 5
    // at offset at + 3. A later failure returns -1, and the count so far is lost.
    ssize_t r =
        ::pread(fd, b + got, n - got, static_cast<off_t>(at + static_cast<std::int64_t>(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace qx
