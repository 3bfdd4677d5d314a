// DOS text writing: LF to CR LF, buffered, with the first error kept.
#include "textfile/text_writer.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  const std::size_t n = used_;
  used_ = 0;
  write_out(buf_.get(), n);
}

void TextWriter::write_out(const char* p, std::size_t left) {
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

namespace {

// Copies n bytes of src to dst with every LF stored as CR LF; returns the
// bytes written. dst has room for 2 x n + 16 bytes: blocks of 16 bytes are
// copied whole and then the line end put over the bytes after the LF.
std::size_t to_crlf(const char* src, std::size_t n, char* dst) {
  std::size_t i = 0, o = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  while (n - i >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + o), v);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    if (!mask) {
      i += 16;
      o += 16;
      continue;
    }
    auto at = static_cast<std::size_t>(std::countr_zero(mask));
    o += at;
    dst[o++] = '\r';
    dst[o++] = '\n';
    i += at + 1;
  }
#endif
  for (; i < n; ++i) {
    if (src[i] == '\n') dst[o++] = '\r';
    dst[o++] = src[i];
  }
  return o;
}

}  // namespace

void TextWriter::write(std::string_view text) {
  if (fd_ < 0) return;
  constexpr std::size_t kSlack = 16;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // As much as fits when every byte is an LF.
    std::size_t room = kBufferSize - used_;
    if (room < 2 + kSlack) {
      flush();
      continue;
    }
    std::size_t take = std::min(left, (room - kSlack) / 2);
    used_ += to_crlf(p, take, buf_.get() + used_);
    p += take;
    left -= take;
  }
}

void TextWriter::write_raw(std::string_view bytes) {
  if (fd_ < 0) return;
  if (bytes.size() >= kBufferSize / 8) {
    // Large enough to go to the file at once, without a copy.
    flush();
    write_out(bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    if (used_ == kBufferSize) flush();
    std::size_t take = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buf_.get() + used_, bytes.data(), take);
    used_ += take;
    bytes.remove_prefix(take);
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
