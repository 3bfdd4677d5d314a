// Positioned reads of a file through a shared read-only mapping of it: a
// copy out of the mapping costs neither a system call nor a page-cache
// lookup, which is most of what a small random read costs.
//
// A file may be cut short while it is mapped (another program rewrites
// it), and touching a page past its new end raises SIGBUS. So bytes are
// only ever taken out of a mapping by FileMap::copy, under a handler that
// turns that signal into a failed copy; files are mapped only while a
// MappedReadGuard has that handler installed, and otherwise not at all.
// Past the new end but within its last page a mapping reads as zero bytes
// where a read would stop; a reader that cares reads what holds one.
//
// Process-wide state by necessity, as a signal handler reaches nothing
// else: whether the handler is installed, the action it replaced, and for
// each thread the copy in progress.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx {

// Installs the SIGBUS handler for the life of the object (one at a time);
// the maps made meanwhile must not outlive it. A SIGBUS raised anywhere but
// in a copy is handled as it was before.
class MappedReadGuard {
 public:
  MappedReadGuard();
  ~MappedReadGuard();
  MappedReadGuard(const MappedReadGuard&) = delete;
  MappedReadGuard& operator=(const MappedReadGuard&) = delete;

 private:
  bool installed_ = false;
};

class FileMap {
 public:
  FileMap() = default;
  // Maps the file open at fd as long as it is now; none when no guard is
  // installed, the file is empty or cannot be mapped (the caller reads).
  explicit FileMap(int fd);
  ~FileMap();
  FileMap(FileMap&& other) noexcept;
  FileMap& operator=(FileMap&& other) noexcept;

  std::int64_t size() const { return static_cast<std::int64_t>(size_); }
  // Copies n bytes from offset, which lie within size(), to dst. False when
  // a page of them is no longer in the file; dst then holds some of them.
  bool copy(char* dst, std::int64_t offset, std::size_t n) const;

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qx
