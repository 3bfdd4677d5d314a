// CP437 to escaped UTF-8, and the fields of an entry's lines.
#include "quilldex/web/web_text.h"

#include <bit>
#include <charconv>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fms/fms_line.h"
#include "quilldex/scan/scan.h"
#include "textfile/cp437.h"

namespace qx {
namespace {

// Bytes that go out as they are: printable ASCII but for the few that the
// format escapes (E). Runs of them are found 16 bytes at a time and copied
// whole; most catalogue text is nothing else.
template <char... E>
bool is_plain(std::uint8_t b) {
  return b >= 0x20 && b < 0x7F && ((b != static_cast<std::uint8_t>(E)) && ...);
}

// The first byte at or after i that is not plain, or n.
template <char... E>
std::size_t next_special(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  for (; n - i >= 16; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed: 0x80-0xFF are below 0x20 as well as the control bytes.
    __m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, low), _mm_cmpeq_epi8(v, del));
    ((bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8(E)))), ...);
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(bad)))
      return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  while (i < n && is_plain<E...>(static_cast<std::uint8_t>(p[i]))) ++i;
  return i;
}

// Appends text, each run of plain bytes whole and every other byte as
// special(byte) gives it.
template <char... E, typename Special>
void append_decoded(std::string& out, std::string_view text, Special special) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = next_special<E...>(p, 0, n); i < n; i = next_special<E...>(p, i, n)) {
    out.append(p + run, i - run);
    out += special(static_cast<std::uint8_t>(p[i]));
    run = ++i;
  }
  out.append(p + run, n - run);
}

// Where the description begins: the first column after the date field.
constexpr std::size_t kAfterDate = fms::kDateOffset + fms::kDateWidth;

std::string_view skip_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

}  // namespace

void append_json_text(std::string& out, std::string_view cp437) {
  append_decoded<'"', '\\'>(out, cp437, [](std::uint8_t b) -> std::string_view {
    if (b == '"') return "\\\"";
    if (b == '\\') return "\\\\";
    return cp437_to_utf8(b);
  });
}

void append_json_string(std::string& out, std::string_view cp437) {
  out += '"';
  append_json_text(out, cp437);
  out += '"';
}

void append_html_text(std::string& out, std::string_view cp437) {
  append_decoded<'&', '<', '>', '"'>(out, cp437, [](std::uint8_t b) -> std::string_view {
    switch (b) {
      case '&':
        return "&amp;";
      case '<':
        return "&lt;";
      case '>':
        return "&gt;";
      case '"':
        return "&quot;";
      default:
        return cp437_to_utf8(b);
    }
  });
}

void append_decimal(std::string& out, std::int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

EntryFields entry_fields(std::string_view lines) {
  std::size_t lf = lines.find('\n');
  std::string_view entry = lines.substr(0, lf);
  EntryFields f;
  f.more = lf == std::string_view::npos ? std::string_view{} : lines.substr(lf + 1);
  f.numbered = fms::line_kind(entry, false) == fms::LineKind::kNumbered;
  // The scan takes the words of a numbered line after its "=".
  const scan_detail::EntryWords w = scan_detail::entry_words(entry.substr(f.numbered ? 1 : 0));
  if (!w.month.empty()) {
    const char* end = w.month.data() + w.month.size();
    for (std::string_view part : {w.day, w.year})
      if (!part.empty()) end = part.data() + part.size();
    f.date = std::string_view(w.month.data(), static_cast<std::size_t>(end - w.month.data()));
  }
  // The description follows the date column, or the date the scan read
  // where that reaches past it, when it begins in the date column (a date
  // read from the description's first word, as after a blank size field,
  // leaves the description whole).
  std::size_t from = kAfterDate;
  if (!f.date.empty()) {
    const auto begins = static_cast<std::size_t>(f.date.data() - entry.data());
    if (begins < fms::kDescOffset) from = std::max(from, begins + f.date.size());
  }
  f.description = skip_blanks(entry.substr(std::min(entry.size(), from)));
  if (f.numbered) {
    f.number = scan_detail::entry_number(entry);
    const std::string_view word = scan_detail::entry_number_word(entry);
    if (!word.empty() && word.data() == f.description.data())
      f.description = skip_blanks(f.description.substr(word.size()));
  }
  return f;
}

bool next_more_line(std::string_view& more, std::string_view& line) {
  if (more.empty()) return false;
  std::size_t lf = more.find('\n');
  std::string_view whole = more.substr(0, lf);
  more.remove_prefix(lf == std::string_view::npos ? more.size() : lf + 1);
  line = skip_blanks(whole);
  return true;
}

}  // namespace qx
