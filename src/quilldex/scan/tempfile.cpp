// Creating, appending to and loading the temporary files of the codes.
#include "quilldex/scan/tempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <span>
#include <string>

#include "quilldex/fatal_error.h"
#include "textfile/fd.h"
#include "textfile/positioned_io.h"
#include "textfile/regular_file.h"

namespace qx {
namespace {

// Keeps a file of fixed-size records for each code, behind a two-byte count. A file is first
// created with the count 0; an appender then writes records at an offset worked out from the
// number its caller gives, and stores the new count last. The loader compares that count with the
// file's length, so it can notice an append that never reached finish. Only after this check are
// records decoded and handed out in blocks.
bool put_count(int fd, std::uint16_t n) {
  unsigned char b[2] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8)};
  return write_all_at(fd, b, 2, 0);
}

std::int64_t file_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

[[noreturn]] void records_missing(const std::string& name) {
  throw FatalError{"Unable to read tempfile", name, 0, "records missing"};
}

}  // namespace

bool create_tempfile(std::string_view code) {
  std::string name = tempfile_name(code);
  // An absent file is no failure. Any other error ends here, as O_EXCL would refuse a name that is
  // still taken.
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) return false;
  Fd f(open_regular(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  if (f.fd < 0) return false;
  return put_count(f.fd, 0);
}

TempfileAppender::~TempfileAppender() = default;

bool TempfileAppender::open(std::string_view code, std::uint64_t before) {
  fd_.close();
  std::string name = tempfile_name(code);
  fd_.fd = open_regular(name, O_WRONLY | O_NOFOLLOW);
  if (fd_.fd < 0) return false;
  count_ = before;
  // With before = 3 this is 2 + 3 * 29 = 89. The number must be exact: too low a one overwrites
  // records, too high a one leaves a gap.
  at_ = 2 + static_cast<std::int64_t>(before * kFileRecordSize);
  return true;
}

bool TempfileAppender::add_encoded(const unsigned char* recs, std::size_t count) {
  if (count == 0) return true;
  std::size_t n = count * kFileRecordSize;
  if (!write_all_at(fd_.fd, recs, n, at_)) return false;
  // Position and count move only after a complete write, so a failed one leaves both at the last
  // good record.
  at_ += static_cast<std::int64_t>(n);
  count_ += count;
  return true;
}

bool TempfileAppender::finish() {
  bool ok = put_count(fd_.fd, static_cast<std::uint16_t>(count_));
  int fd = fd_.fd;
  // The descriptor is given up before the close, so the destructor cannot close it a second time
  // and the result of close still reaches the caller.
  fd_.fd = -1;
  if (::close(fd) != 0) ok = false;
  return ok;
}

std::size_t load_tempfile(std::string_view code,
                          const std::function<void(std::span<const FileRecord>)>& take) {
  const std::string name = tempfile_name(code);
  Fd f(open_regular(name, O_RDONLY | O_NOFOLLOW));
  if (f.fd < 0) fail("Unable to open tempfile", name);
  const std::int64_t size = file_size(f.fd);
  if (size < 0) fail("Unable to read tempfile", name);
  unsigned char cb[2];
  const ssize_t got = read_up_to_at(f.fd, cb, 2, 0);
  if (got < 0) fail("Unable to read tempfile", name);
  if (got < 2) records_missing(name);
  const std::uint16_t count = static_cast<std::uint16_t>(cb[0] | cb[1] << 8);
  const auto bytes = static_cast<std::size_t>(size - 2);
  const std::size_t n = bytes / kFileRecordSize;
  // The count field holds the number of records in 16 bits.
  if (bytes % kFileRecordSize != 0 || static_cast<std::uint16_t>(n) != count) records_missing(name);
  std::vector<unsigned char> buf(std::min(n, kTempfileChunkRecords) * kFileRecordSize);
  std::vector<FileRecord> recs(std::min(n, kTempfileChunkRecords));
  std::int64_t at = 2;
  for (std::size_t given = 0; given < n;) {
    const std::size_t want = std::min(n - given, kTempfileChunkRecords);
    const ssize_t r = read_up_to_at(f.fd, buf.data(), want * kFileRecordSize, at);
    if (r < 0) fail("Unable to read tempfile", name);
    // The length was checked above, so a short read means the file shrank since; take may already
    // have had earlier blocks.
    if (static_cast<std::size_t>(r) < want * kFileRecordSize) records_missing(name);
    for (std::size_t k = 0; k < want; ++k)
      recs[k] = decode_filerec(buf.data() + k * kFileRecordSize);
    // The span points into recs, which the next round overwrites, so take must copy what it keeps.
    take(std::span<const FileRecord>(recs.data(), want));
    given += want;
    at += static_cast<std::int64_t>(want * kFileRecordSize);
  }
  return n;
}

}  // namespace qx
