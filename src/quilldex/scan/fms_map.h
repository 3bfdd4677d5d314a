// An FMS file held for the whole run: opened once, when the chain is
// resolved, and mapped read-only, so the scan and the list read the same
// file however it is renamed over or removed meanwhile, with no system call
// per read (a positioned read per entry costs the list about half again its
// time). Reads copy bytes out of the map as pread would; a read of bytes
// that are gone because the file was cut short since, or that the disk
// cannot give (both of which the system reports as SIGBUS at an address
// inside the copy), fails instead of ending the process. Any other SIGBUS
// keeps the action it had before the first file was opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qx {

class FmsMap {
 public:
  // The regular file at a DOS path, mapped at its size now; null with err
  // set when it cannot be opened (EINVAL: not a regular file), and then
  // opened false, or read or mapped.
  static std::shared_ptr<const FmsMap> open(std::string_view dos_path, int& err, bool& opened);
  ~FmsMap();
  FmsMap(const FmsMap&) = delete;
  FmsMap& operator=(const FmsMap&) = delete;

  // Bytes mapped: the file's size when it was opened.
  std::int64_t size() const { return size_; }
  // Where its text begins: 3 after a UTF-8 byte-order mark (EF BB BF) at
  // the start, else 0. Offsets stay true byte offsets either way.
  std::int64_t text_start() const { return text_start_; }
  // Copies up to n bytes from offset into dst: the count, 0 at or past the
  // mapped end; -1 when they cannot be had, with err 0 when the file has
  // been cut short before their end, else the errno (EIO).
  std::int64_t read_at(std::int64_t offset, char* dst, std::size_t n, int& err) const;

 private:
  FmsMap(int fd, const char* data, std::int64_t size) : fd_(fd), data_(data), size_(size) {}
  int fd_;  // kept open to tell a file cut short from a failing disk
  const char* data_;
  std::int64_t size_;
  std::int64_t text_start_ = 0;
};

}  // namespace qx
