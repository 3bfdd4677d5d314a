// Random-access DOS text reading through one small window of file bytes.
#include "textfile/block_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "textfile/line_scan.h"
#include "textfile/read_helpers.h"

namespace qx {

// Serves text pieces at any offset, from a file descriptor or from the caller's bytes, through one
// window of them. read_piece() works at pos_ and calls fetch() once pos_ leaves the window;
// fill_window() then sets win_, win_start_ and win_len_ together. Seeking moves only pos_, so
// reads near the last one reuse the window. Each way of opening runs close() first, which clears
// position, window and error but keeps the lookbehind and the buffer.
BlockReader::BlockReader(std::size_t window)
    : capacity_(std::max<std::size_t>(window, 2)),
      buf_(new char[capacity_]),
      buf_size_(capacity_) {}

BlockReader::~BlockReader() {
  close();
}

bool BlockReader::open(std::string_view dos_path, FileKind kind) {
  close();
  fd_ = open_existing_for_reading(dos_path, kind);
  owns_fd_ = fd_ >= 0;
  return owns_fd_;
}

void BlockReader::attach(int fd) {
  // Leaves owns_fd_ false, so a later close() lets go of fd without closing it. An fd this reader
  // owns must not be passed in: it would be closed here first.
  close();
  fd_ = fd;
}

bool BlockReader::reopen(int fd) {
  close();
  // The same file even when it has been renamed or removed since.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Opening the /proc entry creates a new open file description, where dup() would share the old
  // one.
  int own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (own < 0) return false;
  fd_ = own;
  owns_fd_ = true;
  return true;
}

void BlockReader::open_memory(std::string_view bytes) {
  close();
  memory_ = true;
  mem_ = bytes;
}

void BlockReader::close() {
  if (fd_ >= 0 && owns_fd_) ::close(fd_);
  fd_ = -1;
  owns_fd_ = false;
  memory_ = false;
  mem_ = {};
  win_ = nullptr;
  win_start_ = 0;
  win_len_ = 0;
  pos_ = 0;
  eof_ = false;
  mark_ = -1;
  error_ = 0;
}

void BlockReader::set_lookbehind(std::size_t bytes) {
  // With a capacity of 1024, a request for 2000 becomes 1023, and the wanted byte is the window's
  // last.
  lookbehind_ = std::min(bytes, capacity_ - 1);  // the wanted byte always fits
}

bool BlockReader::seek(std::int64_t offset) {
  if (offset < 0) return false;
  pos_ = offset;
  eof_ = false;
  return true;
}

bool BlockReader::fetch() {
  fill_window(std::max<std::int64_t>(0, pos_ - static_cast<std::int64_t>(lookbehind_)), capacity_);
  return holds(pos_);
}

void BlockReader::fetch_span(std::int64_t offset, std::int64_t end) {
  std::int64_t start = std::max<std::int64_t>(0, offset - static_cast<std::int64_t>(lookbehind_));
  // With lookbehind 80 and capacity 1024, offset 500 and end 2000 read 1580 bytes from 420; end
  // 600 still reads 1024. The inner max keeps an end before start from turning into a huge
  // unsigned length.
  fill_window(start, std::max<std::size_t>(capacity_, static_cast<std::size_t>(
                                                          std::max<std::int64_t>(0, end - start))));
}

void BlockReader::fill_window(std::int64_t start, std::size_t length) {
  win_start_ = start;
  // Emptied first, so every early return below leaves a window that holds nothing.
  win_len_ = 0;
  if (memory_) {
    auto size = static_cast<std::int64_t>(mem_.size());
    if (start < size) {
      win_ = mem_.data() + start;
      win_len_ = static_cast<std::size_t>(
          std::min<std::int64_t>(size - start, static_cast<std::int64_t>(length)));
    }
    return;
  }
  if (fd_ < 0) return;
  if (length > buf_size_) {
    buf_.reset(new char[length]);
    buf_size_ = length;
  }
  win_ = buf_.get();
  // pread may return fewer bytes than asked for, so it repeats until the window is full or the
  // file ends.
  while (win_len_ < length) {
    ssize_t n = ::pread(fd_, buf_.get() + win_len_, length - win_len_,
                        static_cast<off_t>(start + static_cast<std::int64_t>(win_len_)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (!error_) error_ = errno;
      // Bytes already read in this call are dropped too, so holds() fails and the piece ends
      // there.
      win_len_ = 0;
      return;
    }
    if (n == 0) break;  // the end of the file
    win_len_ += static_cast<std::size_t>(n);
  }
}

bool BlockReader::begins_with_mark() {
  if (mark_ >= 0) return mark_ == 1;
  const std::size_t size = kByteOrderMark.size();
  if (memory_) {
    mark_ = mem_.starts_with(kByteOrderMark);
    return mark_ == 1;
  }
  // The window from offset 0, which the read that follows uses anyway.
  if (!holds(0)) {
    // fetch() works at pos_, so the position is set to 0 for the call and then put back.
    const std::int64_t keep = pos_;
    pos_ = 0;
    fetch();
    pos_ = keep;
  }
  // A window shorter than capacity_ met the end of the file, so a 2-byte file is settled here as
  // having no mark. With a capacity of 2, a full window proves nothing and the bytes are read
  // separately.
  if (holds(0) && (win_len_ >= size || win_len_ < capacity_)) {
    mark_ = std::string_view(win_, win_len_).starts_with(kByteOrderMark);
  } else {
    // A window too small to hold the mark, or a failed read, which the
    // read that follows meets again and reports.
    char head[3];
    ssize_t n;
    do {
      n = fd_ < 0 ? 0 : ::pread(fd_, head, size, 0);
    } while (n < 0 && errno == EINTR);
    mark_ = n == static_cast<ssize_t>(size) && std::string_view(head, size) == kByteOrderMark;
  }
  return mark_ == 1;
}

std::string_view BlockReader::read_piece() {
  const auto mark = static_cast<std::int64_t>(kByteOrderMark.size());
  if (pos_ < mark && begins_with_mark()) pos_ = mark;
  // A whole line within the window, taken in one pass.
  if (!eof_ && pos_ >= win_start_ && pos_ < win_start_ + static_cast<std::int64_t>(win_len_)) {
    const auto at = static_cast<std::size_t>(pos_ - win_start_);
    std::size_t length;
    if (win_len_ - at > kPieceMax) {
      if (std::size_t used = take_whole_line(win_ + at, piece_, length)) {
        piece_[length] = '\0';
        pos_ += static_cast<std::int64_t>(used);
        return std::string_view(piece_, length);
      }
    }
  }
  std::size_t n = 0;
  // Once eof_ is set, reads return an empty piece until seek() or close() clears it.
  while (n < kPieceMax && !eof_) {
    if (pos_ < win_start_ || pos_ >= win_start_ + static_cast<std::int64_t>(win_len_)) {
      // Characters gathered before the failed fetch are still returned, as the last piece of a
      // file without a final LF.
      if (!fetch()) break;
    }
    std::size_t at = static_cast<std::size_t>(pos_ - win_start_);
    const char* p = win_ + at;
    std::size_t limit = std::min(win_len_ - at, kPieceMax - n);
    // An LF that is not in the window yet ends the piece on the next turn.
    std::size_t used = 0;
    PieceStep step = piece_step(piece_, n, p, limit, win_len_ - at, used);
    pos_ += static_cast<std::int64_t>(used);
    if (ends_piece(step, eof_)) break;
  }
  piece_[n] = '\0';
  return std::string_view(piece_, n);
}

}  // namespace qx
