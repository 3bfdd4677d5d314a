// Splitting host paths and syncing directories.
#include "textfile/host_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "textfile/fd.h"

namespace qx {

std::pair<std::string, std::string> split_host_path(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return {".", host};
  // With the slash at 0 the part before it would be empty, so the root is named outright. A
  // trailing slash gives an empty name.
  return {slash == 0 ? "/" : host.substr(0, slash), host.substr(slash + 1)};
}

int sync_directory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return errno;
  // The errno is read for the return value before fd's destructor closes the descriptor.
  if (::fsync(fd.fd) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace qx
