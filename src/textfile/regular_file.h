// Opening a file that must be a regular file, so that a FIFO or a device in
// its place can neither block the open nor be read or written as if it were
// a file: the open never waits (O_NONBLOCK), the descriptor is checked with
// fstat, and only then is it made blocking again.
#pragma once

#include <sys/types.h>

#include <string>

namespace qx {

// What a reader accepts at a path: any readable file (a pipe too, read from
// start to end), or a regular file only.
enum class FileKind { kAny, kRegular };

// open(2) of host_path with flags (O_CLOEXEC, O_NOCTTY and, while opening,
// O_NONBLOCK added) and mode. The descriptor, or -1 with errno set: EISDIR
// for a directory, EINVAL for anything else that is not a regular file.
int open_regular(const std::string& host_path, int flags, mode_t mode = 0);

}  // namespace qx
