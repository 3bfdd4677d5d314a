// One block of a chain file, line by line, for the check.
#include "quilldex/check/catalogue_blocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "fms/fms_line.h"
#include "fms/utf8_text.h"
#include "quilldex/scan/fms_lines.h"
#include "quilldex/setup/dirfile.h"

namespace qx {
namespace {

// Turns a byte range of a chain file into counts, first places and taken entries, all numbered
// from the block's own first line. check_block finds where the first line begins, then takes each
// line through its length, UTF-8 text, role and tabs; check_entry settles the role of entry lines
// and stores those the run would take. The results go into a CheckedBlock made by the call, while
// the selector and code index are only read. FixOutlook gathers what repairs would do, to be
// judged once the chain's usual length is known.
bool all_blanks(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

void count_length(CheckedBlock& b, std::size_t length, std::int64_t line,
                  const fms::LineOutlook& fix) {
  // Most lines have the length of the line before.
  LengthRun* run = nullptr;
  if (!b.lengths.empty() && b.lengths.back().length == length) run = &b.lengths.back();
  for (std::size_t i = 0; run == nullptr && i < b.lengths.size(); ++i)
    if (b.lengths[i].length == length) run = &b.lengths[i];
  if (run == nullptr) {
    run = &b.lengths.emplace_back();
    run->length = length;
    run->line = line;
  }
  ++run->count;
  run->fix.add(fix);
}

// The codes of no directory met in the block, each at its place in
// b.unknown_codes: a board may hold many.
using UnknownAt = std::unordered_map<std::uint32_t, std::size_t>;

void count_unknown(CheckedBlock& b, UnknownAt& at, std::string_view code, std::int64_t line) {
  // The size before the append is the index the new code will get, so map and vector must grow
  // together. Three bytes of code are read.
  auto [it, added] = at.try_emplace(code_key(code.data()), b.unknown_codes.size());
  if (added) std::copy_n(code.begin(), 3, b.unknown_codes.emplace_back().code.begin());
  b.unknown_codes[it->second].tally.add(line);
}

// The entry line's role, its numbered-entry and code findings, and the
// taken entry itself.
LineRole check_entry(CheckedBlock& b, UnknownAt& unknown, std::string_view line, std::int64_t n,
                     const scan_detail::Selector& sel, const scan_detail::CodeIndex& index) {
  std::string_view body, code;
  bool numbered = false;
  const bool parts = scan_detail::entry_parts(line, body, code, numbered);
  const bool coded = parts && !all_blanks(code);
  std::int64_t bucket = coded ? index.find(code) : -1;
  // This comes before the test for a missing code, so a line led by a tab is told as that and not
  // also as neither; with a known code it goes on as an entry.
  if (line[0] == '\t' && bucket < 0) {
    b.tab_first.add(n);
    return LineRole::kBreak;
  }
  if (!coded) {
    b.neither.add(n);
    return LineRole::kBreak;
  }
  if (code == kNoCode) return LineRole::kEntry;
  if (numbered) {
    const std::int16_t number = scan_detail::entry_number(line);
    if (number < sel.rangelo || number > sel.rangehi) b.out_of_range.add(n);
  } else if (sel.rangelo != 0) {
    b.unnumbered.add(n);
  }
  // An entry that is not selected keeps the role kEntry, so its continuation lines still count as
  // belonging to an entry. Its number was judged above, but its code and name are not recorded.
  if (!sel.select(line, body, code)) return LineRole::kEntry;
  if (bucket < 0) {
    count_unknown(b, unknown, code, n);
    return LineRole::kEntry;
  }
  FileRecord rec;
  scan_detail::fill_record(body, rec);
  NamedEntry& e = b.entries.emplace_back();
  std::copy_n(rec.filename.begin(), e.name.size(), e.name.begin());
  e.bucket = static_cast<std::uint32_t>(bucket);
  e.line = n;
  return LineRole::kEntry;
}

}  // namespace

void FixOutlook::add(const fms::LineOutlook& o) {
  person = person || o.person;
  for (Run& r : runs) {
    if (r.length == o.length) {
      // One line that cannot be padded settles it for its whole length: two lines of 78, one
      // paddable and one not, leave a single run of 78 that is not paddable.
      r.paddable = r.paddable && o.paddable;
      return;
    }
  }
  runs.push_back({o.length, o.paddable});
}

void FixOutlook::add(const FixOutlook& o) {
  person = person || o.person;
  for (const Run& r : o.runs) {
    fms::LineOutlook line;
    line.length = r.length;
    line.paddable = r.paddable;
    add(line);
  }
}

bool FixOutlook::made_right(std::size_t chain_length) const {
  // With no runs this is true unless a person is needed, so callers look at the finding's count
  // first.
  return !person && std::all_of(runs.begin(), runs.end(), [&](const Run& r) {
    fms::LineOutlook line;
    line.length = r.length;
    line.paddable = r.paddable;
    return fms::fix_makes_right(line, chain_length);
  });
}

CheckedBlock check_block(const FmsFile& f, std::int64_t from, std::int64_t to,
                         const scan_detail::Selector& sel, const scan_detail::CodeIndex& index) {
  CheckedBlock b;
  FmsLines in(f);
  const std::int64_t text = f.map->text_start();
  // The first line that begins in the block, as the scan finds it.
  std::int64_t pos = std::max(from, text);
  const bool file_start = pos == text;
  if (!file_start) {
    // The search starts one byte early so that a line beginning exactly at from is kept. With from
    // 1000, a line feed at 999 gives pos 1000, and one at 1040 gives 1041. A line feed at to - 1
    // starts a line of the next block, so nothing is left here.
    in.fetch(pos - 1, to);
    const std::int64_t lf = in.find_lf(pos - 1, to);
    if (lf < 0 || lf + 1 >= to) return b;
    pos = lf + 1;
  } else {
    in.fetch(pos, to);
  }
  b.roles.reserve(static_cast<std::size_t>(to - pos) / 64);
  UnknownAt unknown;
  const fms::IsCode is_code = [&](std::string_view c) {
    return c == kNoCode || index.find(c) >= 0;
  };
  bool line_start = true;
  // A piece without a line feed keeps the loop going past to until its line ends. The next block
  // skips ahead to the first line start of its own, so the rest of that line would otherwise be
  // lost.
  while (pos < to || !line_start) {
    std::string_view line = in.line_at(pos);
    if (line.empty()) {
      b.ends_file = pos < f.map->size();
      break;
    }
    line_start = line.back() == '\n';
    const std::int64_t n = ++b.lines;
    const std::string_view chars = fms::without_lf(line);

    const fms::LineOutlook fix = fms::line_outlook(line, file_start && n == 1, is_code);
    const fms::Utf8Text utf8 = fms::find_utf8_text(chars);
    if (utf8.chars > 0) {
      if (b.utf8.count == 0) b.utf8_words = fms::utf8_text_words(utf8);
      b.utf8.add(n);
      b.utf8_fix.add(fix);
    }
    count_length(b, chars.size() - utf8.extra, n, fix);
    // check_entry returns kBreak for both findings, so the counts from before the call show
    // afterwards which one this line added to, and so which outlook it belongs in.
    const std::int64_t tab_first = b.tab_first.count, neither = b.neither.count;

    LineRole role = LineRole::kBreak;
    switch (fms::line_kind(line, file_start && n == 1)) {
      case fms::LineKind::kHeader:
        b.header = true;
        break;
      case fms::LineKind::kComment:
        break;
      case fms::LineKind::kContinuation:
        role = fms::is_upload_line(line) || all_blanks(chars) ? LineRole::kQuiet : LineRole::kText;
        break;
      case fms::LineKind::kNumbered:
      case fms::LineKind::kEntry:
        role = check_entry(b, unknown, line, n, sel, index);
        break;
    }
    b.roles.push_back(role);
    if (b.tab_first.count != tab_first) b.tab_first_fix.add(fix);
    if (b.neither.count != neither && !chars.empty()) b.neither_empty = false;

    // A tab that begins a line not taken is told as that; any other is told
    // with its column.
    const std::size_t skip = role == LineRole::kBreak && chars.starts_with('\t') ? 1 : 0;
    if (const void* tab = std::memchr(chars.data() + skip, '\t', chars.size() - skip)) {
      const auto offset = static_cast<std::size_t>(static_cast<const char*>(tab) - chars.data());
      const bool in_fields = role == LineRole::kEntry && offset < fms::kDescOffset;
      (in_fields ? b.tab_in_fields : b.tab_elsewhere).add(n, offset + 1);
      (in_fields ? b.tab_in_fields_fix : b.tab_elsewhere_fix).add(fix);
    }
  }
  return b;
}

}  // namespace qx
