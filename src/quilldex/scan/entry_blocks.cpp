// Parsing one block of an FMS file into its taken entries.
#include "quilldex/scan/entry_blocks.h"

#include <algorithm>
#include <string_view>

#include "quilldex/scan/fms_lines.h"

namespace qx {

EntryBlock parse_entry_block(const FmsFile& f, std::size_t file, std::int64_t from, std::int64_t to,
                             const scan_detail::Selector& sel,
                             const scan_detail::CodeIndex& index) {
  EntryBlock b;
  FmsLines in(f);
  const std::int64_t text = f.map->text_start();
  // The first line that begins in the block: at the text's start, or after
  // the first LF from the byte before the block on.
  std::int64_t pos = std::max(from, text);
  if (pos > text) {
    in.fetch(pos - 1, to);
    const std::int64_t lf = in.find_lf(pos - 1, to);
    if (lf < 0 || lf + 1 >= to) return b;  // no line begins here
    pos = lf + 1;
  } else {
    in.fetch(pos, to);
  }
  b.entries.reserve(static_cast<std::size_t>(to - pos) / 64);
  // Every line that begins before `to`, read whole: its pieces past `to`
  // are this block's too.
  bool line_start = true;
  while (pos < to || !line_start) {
    const std::int64_t offset = pos;
    std::string_view line = in.line_at(pos);
    if (line.empty()) {
      // The end of the file, or a 0x1A before it: the file's text ends.
      b.ends_file = pos < f.map->size();
      break;
    }
    line_start = line.back() == '\n';
    std::string_view body, code;
    if (!sel.select(line, body, code)) continue;
    const std::int64_t k = index.find(code);
    if (k < 0) continue;
    if (offset > kMaxLineOffset) {
      b.too_far = true;
      break;
    }
    TakenEntry& e = b.entries.emplace_back();
    e.rec.place = EntryPlace::at(file, offset);
    scan_detail::fill_record(body, e.rec);
    e.bucket = static_cast<std::uint32_t>(k);
  }
  return b;
}

}  // namespace qx
