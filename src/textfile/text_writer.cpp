// DOS text writing: LF to CR LF, buffered, with the first error kept.
#include "textfile/text_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textfile/dos_path.h"

namespace qx {

TextWriter::TextWriter() : buf_(new char[kBufferSize]) {}

TextWriter::~TextWriter() {
  if (fd_ >= 0) close();
}

bool TextWriter::open(std::string_view dos_path) {
  if (fd_ >= 0) close();
  error_ = 0;
  used_ = 0;
  std::string host = resolve_for_create(dos_path);
  fd_ = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

void TextWriter::flush() {
  const char* p = buf_.get();
  std::size_t left = used_;
  used_ = 0;
  while (left > 0 && !error_) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void TextWriter::put(const char* p, std::size_t n) {
  while (n > 0) {
    if (used_ == kBufferSize) flush();
    std::size_t k = std::min(n, kBufferSize - used_);
    std::memcpy(buf_.get() + used_, p, k);
    used_ += k;
    p += k;
    n -= k;
  }
}

void TextWriter::write(std::string_view text) {
  if (fd_ < 0) return;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (!lf) {
      put(p, end - p);
      return;
    }
    put(p, lf - p);
    put("\r\n", 2);
    p = lf + 1;
  }
}

bool TextWriter::close() {
  if (fd_ < 0) {
    if (error_) errno = error_;
    return error_ == 0;
  }
  flush();
  if (::close(fd_) != 0 && !error_) error_ = errno;
  fd_ = -1;
  if (error_) errno = error_;
  return error_ == 0;
}

}  // namespace qx
