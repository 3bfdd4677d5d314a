// Reading by the DOS text convention: every CR byte is dropped wherever it
// stands, a 0x1A byte ends the file, and one read takes at most 160
// characters, stopping after the LF, which is kept. Positions are true byte
// offsets in the file, so a position noted before a read can be sought back.
// A UTF-8 byte-order mark at offset 0 is skipped: the text starts after it.
//
// The bytes come through one buffer (positioned reads, no system call per
// line), from a file or from memory, so parsers can be tested on a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "textfile/regular_file.h"

namespace qx {

class TextReader {
 public:
  static constexpr std::size_t kPieceMax = 160;  // characters per read, LF included
  static constexpr std::size_t kDefaultBuffer = 64 * 1024;

  explicit TextReader(std::size_t buffer_size = kDefaultBuffer);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens an existing file named by a DOS path (see dos_path.h). Returns
  // false, with errno set, when it cannot be opened for reading or is not
  // of the kind asked for (regular_file.h). A pipe is read from start to end.
  // The file's first bytes are looked at here for a byte-order mark; a
  // failed read of them is error() from the first read on.
  bool open(std::string_view dos_path, FileKind kind = FileKind::kAny);
  // Reads from bytes that the caller keeps alive while the reader is used.
  void open_memory(std::string_view bytes);
  void close();
  bool is_open() const { return fd_ >= 0 || memory_; }

  // The next piece of text: at most 160 characters, ending after the first
  // LF at the latest. Empty at the end of the file (or at a 0x1A byte). The
  // view stays valid until the next read or seek.
  std::string_view read_piece();
  // One character by the same rules, or -1 at the end of the file.
  int read_char();

  // The bytes buffered from the read position on, raw as they stand in the
  // file (CR and 0x1A not yet dealt with); empty once a 0x1A has ended the
  // file. Nothing is read for this. A caller that takes whole lines from
  // them itself moves past those with skip().
  std::string_view buffered() const {
    return eof_ ? std::string_view() : std::string_view(data_ + pos_, len_ - pos_);
  }
  // Moves the read position past n of the buffered bytes, which hold no 0x1A.
  void skip(std::size_t n) { pos_ += n; }

  // Byte offset in the file of the next byte to be read.
  std::int64_t tell() const { return base_ + static_cast<std::int64_t>(pos_); }
  // Moves to a byte offset from the start; reading goes on from there, a
  // 0x1A seen before no longer ending it. An offset inside a byte-order mark
  // is the start of the text after it. Returns false for a negative offset,
  // on a pipe for an offset outside the bytes buffered, and after a failed
  // read, which ended the file for good.
  bool seek(std::int64_t offset);
  // Whether the file began with a byte-order mark (its text starts at 3).
  bool skipped_mark() const { return start_ > 0; }
  // Size of the underlying file or buffer in bytes, or -1 when unknown.
  std::int64_t size() const;

  // errno of the first failed read, 0 when none; a failed read ends the file.
  int error() const { return error_; }

 private:
  bool refill();
  void skip_mark();
  std::string_view read_piece_slow();

  std::size_t capacity_;
  std::unique_ptr<char[]> buf_;
  const char* data_ = nullptr;  // buf_ for files, the caller's bytes for memory
  std::size_t len_ = 0;         // bytes valid at data_
  std::size_t pos_ = 0;         // next byte at data_
  std::int64_t base_ = 0;       // file offset of data_[0]
  std::int64_t start_ = 0;      // offset of the text: past a byte-order mark
  bool eof_ = false;            // a 0x1A or the end was reached
  int fd_ = -1;
  bool memory_ = false;
  std::string_view mem_;
  int error_ = 0;
  bool sequential_ = false;  // no positioned reads: a pipe, read in turn
  // The piece and its terminator, with slack for 16-byte block copies.
  char piece_[kPieceMax + 16];
};

}  // namespace qx
