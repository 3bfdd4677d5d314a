// DOS text writing: LF to CR LF, buffered, with the first error kept.
#include "textfile/text_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qx {

TextWriter::TextWriter() : buf_(new char[kBufferSize]) {}

TextWriter::~TextWriter() {
  if (fd_ >= 0) close();
}

void TextWriter::attach(int fd) {
  if (fd_ >= 0) close();
  error_ = 0;
  used_ = 0;
  fd_ = fd;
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

void TextWriter::sync() {
  if (fd_ < 0) return;
  flush();
  if (!error_ && ::fsync(fd_) != 0) error_ = errno;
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
