// Random-access reading of a DOS text file that stays open: the same pieces
// as TextReader gives at every offset (CR dropped wherever it stands, 0x1A
// ends the file, at most 160 characters per read, the LF kept), fetched
// through one small window of the file's bytes with positioned reads, so a
// few lines around an offset cost one system call and no large buffer is
// refilled. The window only lasts until forget(): a caller that wants each
// walk to see the file as it is then forgets between walks. A byte-order
// mark at offset 0 is skipped as TextReader skips it: a read at an offset
// inside it starts at the text after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "textfile/regular_file.h"

namespace qx {

class BlockReader {
 public:
  static constexpr std::size_t kPieceMax = 160;  // characters per read, LF included
  static constexpr std::size_t kDefaultWindow = 1024;

  explicit BlockReader(std::size_t window = kDefaultWindow);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Opens an existing file named by a DOS path (see dos_path.h). False, with
  // errno set, when it cannot be opened for reading or is not of the kind
  // asked for (regular_file.h).
  bool open(std::string_view dos_path, FileKind kind = FileKind::kAny);
  // Reads through a descriptor that another reader opened and keeps open
  // while this one is used; it is not closed here. Positioned reads share
  // no file position, so readers on other threads may share one file.
  void attach(int fd);
  // Reads through an open file description of its own of the file open at
  // fd, which it closes. Threads that each read through their own
  // description don't share its reference count, which every read of a
  // shared one updates. False, with nothing open, when no such description
  // can be had (no /proc).
  bool reopen(int fd);
  // Reads from bytes that the caller keeps alive while the reader is used.
  void open_memory(std::string_view bytes);
  void close();
  bool is_open() const { return fd_ >= 0 || memory_; }
  // The descriptor of an open file, -1 when none (or reading memory).
  int fd() const { return fd_; }

  // How far a fetch reaches back before the byte that is wanted: 0 suits
  // reading down a file; window - record length suits walking up it line by
  // line, since the line wanted and those above it then arrive together.
  void set_lookbehind(std::size_t bytes);
  // Drops the window: the next read goes to the file.
  void forget() {
    win_len_ = 0;
    mark_ = -1;
  }
  // Whether the window holds the byte at offset.
  bool holds(std::int64_t offset) const {
    return offset >= win_start_ && offset < win_start_ + static_cast<std::int64_t>(win_len_);
  }
  // Fills the window with one positioned read from the lookbehind before
  // offset up to end (a window's size at least), so the lines of several
  // entries close together in the file come with one read; the pieces are
  // the same whatever the window holds.
  void fetch_span(std::int64_t offset, std::int64_t end);

  // The next piece, as TextReader::read_piece gives it; empty at the end of
  // the file or at a 0x1A byte. Valid until the next read or seek.
  std::string_view read_piece();
  std::int64_t tell() const { return pos_; }
  // Moves to a byte offset from the start, a 0x1A seen before no longer
  // ending the file. False for a negative offset.
  bool seek(std::int64_t offset);

  // errno of the first failed read, 0 when none; a failed read ends the file.
  int error() const { return error_; }

 private:
  // Makes the window hold the byte at pos_; false when there is none.
  bool fetch();
  // Reads up to length bytes from start into the buffer, growing it.
  void fill_window(std::int64_t start, std::size_t length);
  // Whether the file begins with a byte-order mark (looked at once).
  bool begins_with_mark();

  std::size_t capacity_;
  std::size_t lookbehind_ = 0;
  std::unique_ptr<char[]> buf_;
  std::size_t buf_size_;        // capacity_, or more after a span
  const char* win_ = nullptr;   // the window's bytes
  std::int64_t win_start_ = 0;  // file offset of win_[0]
  std::size_t win_len_ = 0;
  std::int64_t pos_ = 0;  // next byte to read
  bool eof_ = false;      // a 0x1A stopped the last read
  int mark_ = -1;         // a byte-order mark at offset 0: 1, none: 0, not looked at: -1
  int fd_ = -1;
  bool owns_fd_ = false;
  bool memory_ = false;
  std::string_view mem_;
  int error_ = 0;
  char piece_[kPieceMax + 16];  // the piece, its terminator and room for block copies
};

}  // namespace qx
