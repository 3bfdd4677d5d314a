// DOS text reading through one large buffer.
#include "textfile/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "textfile/line_scan.h"
#include "textfile/read_helpers.h"

namespace qx {

TextReader::TextReader(std::size_t buffer_size)
    : capacity_(buffer_size < 1 ? 1 : buffer_size), buf_(new char[capacity_]) {}

TextReader::~TextReader() {
  close();
}

bool TextReader::open(std::string_view dos_path, FileKind kind) {
  close();
  fd_ = open_existing_for_reading(dos_path, kind);
  if (fd_ < 0) return false;
  data_ = buf_.get();
  skip_mark();
  return true;
}

// Reads the first buffer, which the first read then uses, and starts after
// a mark at its start. A buffer too small to hold the mark (the tiny ones
// of tests) has it looked at by a read of its own.
void TextReader::skip_mark() {
  const std::size_t want = kByteOrderMark.size();
  if (capacity_ < want) {
    char head[3];
    ssize_t n;
    do {
      n = ::pread(fd_, head, want, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
      if (std::string_view(head, static_cast<std::size_t>(n)) == kByteOrderMark) base_ = start_ = 3;
      return;
    }
    if (errno != ESPIPE) {
      error_ = errno;
      eof_ = true;
      return;
    }
    capacity_ = want;  // a pipe: the mark must fit the buffer
    buf_.reset(new char[capacity_]);
    data_ = buf_.get();
  }
  if (!refill()) return;  // empty, or a failed read (error() tells)
  // A pipe may give fewer bytes at a time.
  while (sequential_ && len_ < want) {
    ssize_t n = ::read(fd_, buf_.get() + len_, capacity_ - len_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      eof_ = true;
    }
    if (n <= 0) break;
    len_ += static_cast<std::size_t>(n);
  }
  if (std::string_view(data_, len_).starts_with(kByteOrderMark)) pos_ = start_ = 3;
}

void TextReader::open_memory(std::string_view bytes) {
  close();
  memory_ = true;
  mem_ = bytes;
  data_ = mem_.data();
  len_ = mem_.size();
  if (bytes.starts_with(kByteOrderMark)) pos_ = start_ = 3;
}

void TextReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = false;
  mem_ = {};
  data_ = nullptr;
  len_ = pos_ = 0;
  base_ = start_ = 0;
  eof_ = false;
  error_ = 0;
  sequential_ = false;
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
    // A pipe (quilldex <(make-config)) has no positions: it is read in turn.
    ssize_t n = sequential_ ? ::read(fd_, buf_.get(), capacity_)
                            : ::pread(fd_, buf_.get(), capacity_, base_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ESPIPE && !sequential_) {
      sequential_ = true;
      continue;
    }
    if (n < 0) {
      if (!error_) error_ = errno;
      eof_ = true;  // nothing after a failed read is read
      return false;
    }
    len_ = static_cast<std::size_t>(n);
    return n > 0;
  }
}

std::string_view TextReader::read_piece() {
  if (!eof_ && len_ - pos_ > kPieceMax) {
    std::size_t length;
    if (std::size_t used = take_whole_line(data_ + pos_, piece_, length)) {
      piece_[length] = '\0';
      pos_ += used;
      return std::string_view(piece_, length);
    }
  }
  return read_piece_slow();
}

std::string_view TextReader::read_piece_slow() {
  std::size_t n = 0;
  while (n < kPieceMax && !eof_) {
    if (pos_ == len_ && !refill()) break;
    const char* p = data_ + pos_;
    std::size_t avail = len_ - pos_;
    std::size_t room = kPieceMax - n;
    std::size_t limit = avail < room ? avail : room;
    // Plain bytes up to the first LF, CR or 0x1A, within the piece's room
    // and the buffer's bytes.
    std::size_t used = 0;
    PieceStep step = piece_step(piece_, n, p, limit, avail, used);
    pos_ += used;
    if (ends_piece(step, eof_)) break;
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
  if (offset < start_) offset = start_;
  if (error_ != 0) return false;  // a failed read ended the file for good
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
  if (sequential_) return false;  // a pipe cannot go back or skip ahead
  base_ = offset;
  pos_ = len_ = 0;
  return true;
}

}  // namespace qx
