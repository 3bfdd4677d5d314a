// The master list's queue of output lines: the lines of a section are
// collected and written out at the end of the section, or earlier once they
// reach a memory budget. A flush after an entry line first blanks the
// status panel's first row (the scale above the progress bar), as a flush
// for want of memory always has. The lines pass on to the list's writer
// whenever a small staging block fills, which stays in the processor's
// cache, rather than all held until the flush and copied out of main
// memory again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quilldex/status_panel.h"
#include "textfile/text_writer.h"

namespace qx {

inline constexpr std::size_t kDefaultLineBudget = 4u << 20;  // bytes of queued text
inline constexpr std::size_t kLineStaging = 16u << 10;       // bytes staged before a write

class LineQueue {
 public:
  // budget: bytes queued between flushes (1, or 0, flushes after every
  // line).
  LineQueue(TextWriter& out, StatusPanel& status, std::size_t budget = kDefaultLineBudget);

  // Queues one output line, its LF included; entry for an entry line.
  void add(std::string_view line, bool entry);
  // Writes the queued lines to the list, in order, and empties the queue.
  void flush();

 private:
  TextWriter& out_;
  StatusPanel& status_;
  std::size_t budget_;
  std::string staged_;    // lines queued and not yet passed on
  std::size_t held_ = 0;  // bytes queued since the last flush
};

}  // namespace qx
