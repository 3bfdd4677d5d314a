// An entry's lines from its FMS file into output lines.
#include "quilldex/list/catalogue_files.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fms/fms_line.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/scan.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

// The length of p[0, n) without its trailing blanks. Catalogue lines end in
// long runs of blanks: 16 (or 8) at a time first.
std::size_t without_blanks(const char* p, std::size_t n) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  while (n >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    auto blanks = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    // Bit i stands for byte n - 16 + i: the blanks at the end are the
    // leading ones.
    if (blanks != 0xFFFF) return n - static_cast<std::size_t>(std::countl_one(blanks));
    n -= 16;
  }
#endif
  static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n >= 8 && std::memcmp(p + n - 8, kBlanks, 8) == 0) n -= 8;
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}

[[noreturn]] void changed(const FmsFile& f) {
  fail_fms_read(f, 0);
}

}  // namespace

void append_output_line(std::string& text, std::string_view line, bool entry,
                        std::size_t line_length) {
  std::size_t n = line.size();
  const bool coded = entry || n >= line_length;
  if (n > 0 && line[n - 1] == '\n') --n;
  if (coded) n -= std::min(n, fms::kCodeWidth);
  text.append(line.data(), without_blanks(line.data(), n));
  text += '\n';
}

CatalogueFiles::CatalogueFiles(const FmsChain& chain) {
  files_.reserve(chain.size());
  for (const FmsFile& f : chain) files_.emplace_back(f);
}

std::int32_t CatalogueFiles::read_entry(const SortItem& item, std::string& text) {
  FmsLines& in = files_[item.place.file()];
  const FmsFile& f = in.file();
  const std::int64_t offset = item.place.offset();
  if (offset < f.map->text_start() || offset >= f.map->size()) changed(f);
  const auto span = static_cast<std::int64_t>(
      std::clamp(kEntryWindowLines * f.line_length, kEntryWindowMin, kEntryWindowMax));
  const auto two = static_cast<std::int64_t>(2 * f.line_length);
  if (f.topflag)
    in.fetch(offset, offset + span);
  else
    in.fetch(offset - span + two, offset + two);

  std::int64_t pos = offset;
  std::string_view line = in.line_at(pos);
  // Still the line the scan took: an entry line of the record's name and
  // date.
  std::string_view body, code;
  bool numbered = false;
  FileRecord r;
  char name[kSortNameBytes];
  if (!scan_detail::entry_parts(line, body, code, numbered)) changed(f);
  scan_detail::fill_record(body, r);
  if (r.name() != item.name(name) || r.filedate != item.datekey()) changed(f);
  append_output_line(text, line, true, f.line_length);

  std::int64_t above = offset;  // start of the piece read last, walking up
  for (;;) {
    if (!f.topflag) {
      above = in.piece_above(above);
      if (above < 0) break;
      pos = above;
    }
    line = in.line_at(pos);
    if (line.empty() || line[0] != ' ') break;
    if (fms::is_upload_line(line)) continue;
    append_output_line(text, line, false, f.line_length);
  }
  return r.filesize;
}

}  // namespace qx
