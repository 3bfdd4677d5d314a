// The output lines of a section on their way into the list.
#include "quilldex/list/line_queue.h"

namespace qx {

LineQueue::LineQueue(TextWriter& out, StatusPanel& status, std::size_t budget)
    : out_(out), status_(status), budget_(budget) {
  staged_.reserve(kLineStaging + 256);
}

void LineQueue::add(std::string_view line, bool entry) {
  staged_ += line;
  held_ += line.size();
  if (held_ >= budget_) {
    if (entry) status_.clear_line();
    flush();
  } else if (staged_.size() >= kLineStaging) {
    out_.write(staged_);
    staged_.clear();
  }
}

void LineQueue::flush() {
  out_.write(staged_);
  staged_.clear();
  held_ = 0;
}

}  // namespace qx
