// DOS text reading through one large buffer.
#include "textfile/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textfile/dos_path.h"

namespace qx {

TextReader::TextReader(std::size_t buffer_size)
    : capacity_(buffer_size < 1 ? 1 : buffer_size), buf_(new char[capacity_]) {}

TextReader::~TextReader() { close(); }

bool TextReader::open(std::string_view dos_path) {
  close();
  std::string host = resolve_existing(dos_path);
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  fd_ = fd;
  data_ = buf_.get();
  return true;
}

void TextReader::open_memory(std::string_view bytes) {
  close();
  memory_ = true;
  mem_ = bytes;
  data_ = mem_.data();
  len_ = mem_.size();
}

void TextReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = false;
  mem_ = {};
  data_ = nullptr;
  len_ = pos_ = 0;
  base_ = 0;
  eof_ = false;
  error_ = 0;
}

std::int64_t TextReader::size() const {
  if (memory_) return static_cast<std::int64_t>(mem_.size());
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

// Moves the buffer on to the bytes after those consumed. False at the end.
bool TextReader::refill() {
  if (eof_) return false;
  base_ += static_cast<std::int64_t>(pos_);
  pos_ = 0;
  len_ = 0;
  if (memory_) {
    std::int64_t left = static_cast<std::int64_t>(mem_.size()) - base_;
    if (left <= 0) return false;
    data_ = mem_.data() + base_;
    len_ = static_cast<std::size_t>(left);
    return true;
  }
  if (fd_ < 0) return false;
  for (;;) {
    ssize_t n = ::pread(fd_, buf_.get(), capacity_, base_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (!error_) error_ = errno;
      return false;
    }
    len_ = static_cast<std::size_t>(n);
    return n > 0;
  }
}

std::string_view TextReader::read_piece() {
  std::size_t n = 0;
  while (n < kPieceMax && !eof_) {
    if (pos_ == len_ && !refill()) break;
    const char* p = data_ + pos_;
    std::size_t avail = len_ - pos_;
    // Scan no further than the line end, the piece limit or the buffer end;
    // CRs may stretch the raw span, so the limit counts raw bytes generously
    // and the CR and 0x1A searches below bound it again.
    std::size_t span = avail;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', span));
    if (lf) span = static_cast<std::size_t>(lf - p) + 1;
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', span));
    const char* sub = static_cast<const char*>(std::memchr(p, 0x1A, cr ? cr - p : span));
    std::size_t take;
    if (sub) {
      take = static_cast<std::size_t>(sub - p);
    } else if (cr) {
      take = static_cast<std::size_t>(cr - p);
    } else {
      take = span;
    }
    bool limited = false;
    if (take > kPieceMax - n) {
      take = kPieceMax - n;
      limited = true;
    }
    std::memcpy(piece_ + n, p, take);
    n += take;
    pos_ += take;
    if (limited) break;
    if (sub && take == static_cast<std::size_t>(sub - p)) {
      eof_ = true;  // 0x1A: the file ends here; the position stays on it
      break;
    }
    if (cr && take == static_cast<std::size_t>(cr - p)) {
      // A full piece stops before the CR; the next read drops it.
      if (n == kPieceMax) break;
      ++pos_;
      continue;
    }
    if (n > 0 && piece_[n - 1] == '\n') break;
  }
  piece_[n] = '\0';
  return std::string_view(piece_, n);
}

int TextReader::read_char() {
  while (!eof_) {
    if (pos_ == len_ && !refill()) return -1;
    unsigned char c = static_cast<unsigned char>(data_[pos_]);
    if (c == 0x1A) {
      eof_ = true;
      return -1;
    }
    ++pos_;
    if (c != '\r') return c;
  }
  return -1;
}

bool TextReader::seek(std::int64_t offset) {
  if (offset < 0) return false;
  eof_ = false;
  if (!memory_ && offset >= base_ && offset <= base_ + static_cast<std::int64_t>(len_)) {
    pos_ = static_cast<std::size_t>(offset - base_);
    return true;
  }
  if (memory_) {
    base_ = 0;
    data_ = mem_.data();
    len_ = mem_.size();
    if (offset > static_cast<std::int64_t>(len_)) {
      base_ = offset;  // past the end: nothing left to read
      len_ = 0;
      pos_ = 0;
      data_ = mem_.data() + mem_.size();
      return true;
    }
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }
  base_ = offset;
  pos_ = len_ = 0;
  return true;
}

}  // namespace qx
