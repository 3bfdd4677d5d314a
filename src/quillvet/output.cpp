// The checker's output buffer.
#include "quillvet/quillvet.h"

namespace qx::vet {

Output::Output(std::FILE* stream, std::size_t capacity) : stream_(stream), capacity_(capacity) {
  buf_.reserve(capacity_);
}

Output::~Output() {
  flush();
}

bool Output::flush() {
  if (!stream_) return !failed_;
  if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), stream_) != buf_.size()) {
    failed_ = true;
  }
  if (std::fflush(stream_) != 0) failed_ = true;
  // Cleared even after a failed write: that text is dropped, not tried again, while failed_ stays
  // set and makes every later flush return false.
  buf_.clear();
  return !failed_;
}

}  // namespace qx::vet
