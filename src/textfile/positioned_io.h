// Whole reads and writes at a file offset: the positioned calls repeated
// until done, past interruptions by signals.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace qx {

// Writes all n bytes at offset at. False, with errno set, when it cannot
// (a write that makes no progress is EIO).
bool write_all_at(int fd, const void* p, std::size_t n, std::int64_t at);

// Reads up to n bytes at offset at, fewer only at the end of the file; the
// number read, or -1 with errno set on failure.
ssize_t read_up_to_at(int fd, void* p, std::size_t n, std::int64_t at);

}  // namespace qx
