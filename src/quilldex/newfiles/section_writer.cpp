// Writing a section of the new-files list.

#include "quilldex/list/list_layout.h"
#include "quilldex/newfiles/new_files.h"

namespace qx {

std::size_t write_new_section(NewSection& s, TextWriter& out) {
  order_newest_first(s);
  out.write(dir_heading_text(s.dir, static_cast<std::int64_t>(s.entries.size()), s.bytes));
  // The lines are read in another order than they were written: each is
  // asked for some entries ahead, as the processor cannot guess where.
  constexpr std::size_t kAhead = 8;
  const std::size_t n = s.order.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) __builtin_prefetch(&s.entries[s.order[i + 2 * kAhead].index]);
    if (i + kAhead < n) __builtin_prefetch(s.text.data() + s.entries[s.order[i + kAhead].index].at);
    out.write(s.lines(s.entries[s.order[i].index]));
  }
  return n;
}

}  // namespace qx
