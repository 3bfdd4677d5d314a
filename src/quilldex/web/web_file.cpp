// A web rendition's file: the list's replacement with messages of its own.
#include "quilldex/web/web_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "quilldex/fatal_error.h"
#include "textfile/dos_path.h"

namespace qx {
namespace {

constexpr std::size_t kPutAt = 64 * 1024;  // bytes of text gathered before a write
constexpr std::size_t kWriteBackEvery = 1024 * 1024;

}  // namespace

WebFile::WebFile(const std::string& path, std::string_view kind)
    : file_(path, "Unable to open " + std::string(kind) + " file",
            "Unable to write " + std::string(kind) + " file") {
  old_.fd =
      ::open(resolve_for_create(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (old_.fd >= 0 && (::fstat(old_.fd, &st) != 0 || !S_ISREG(st.st_mode))) old_.close();
  fd_ = file_.take_fd();
  out_.attach(fd_);
}

void WebFile::write_out() {
  out_.write_raw(text_);
  since_start_ += text_.size();
  text_.clear();
  if (since_start_ < kWriteBackEvery) return;
  since_start_ = 0;
  // Only a start: the sync at finish is what makes sure. A system that
  // cannot do this loses nothing but time.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void WebFile::check() {
  if (!out_.failed()) return;
  errno = out_.error();
  fail(file_.write_message(), file_.path());
}

void WebFile::put() {
  if (text_.size() < kPutAt) return;
  write_out();
  check();
}

void WebFile::finish() {
  write_out();
  check();
  out_.sync();
  if (!out_.close()) fail(file_.write_message(), file_.path());
}

}  // namespace qx
