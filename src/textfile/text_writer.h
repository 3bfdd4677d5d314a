// Writing a DOS text file: every LF is stored as CR LF. Output is buffered;
// the first failed write is remembered, so a caller checks once, at close.
// The writer is handed an open descriptor: who creates the file decides how.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qx {

class TextWriter {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  TextWriter();
  ~TextWriter();  // closes without reporting; call close() to learn the outcome
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Writes to a descriptor open for writing; it is the writer's from now
  // on and closed by close().
  void attach(int fd);
  bool is_open() const { return fd_ >= 0; }

  // Appends text, each LF stored as CR LF.
  void write(std::string_view text);
  // Appends bytes as they are, LF included: for files that are not DOS
  // text (the web catalogue), written through the same buffer.
  void write_raw(std::string_view bytes);

  // Writes out what is buffered and waits until the file's bytes are on
  // the disk (fsync). A failure is kept for close() to report.
  void sync();

  // Writes out what is buffered and closes. False when any write or the
  // close failed; errno then holds the first failure's error.
  bool close();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  void flush();
  void write_out(const char* p, std::size_t n);  // whole, unless a write fails

  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<char[]> buf_;
  std::size_t used_ = 0;
};

}  // namespace qx
