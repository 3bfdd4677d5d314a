// The column check of one FMS line piece.
//
// Every examined byte lies in offsets 0-31, so the check first turns those
// bytes into bit masks (bit i for offset i: blank, dot, digit, hyphen, and
// which offsets exist at all) and then judges each field with a few mask
// operations. That keeps the cost per line small and free of data-dependent
// branches, which matters on catalogues of millions of lines.
#include "fms/entry_check.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx::fms {
namespace {

constexpr std::size_t kExamined = 32;  // offsets 0-31

constexpr std::uint32_t bits(std::size_t from, std::size_t count) {
  return count == 0 ? 0 : static_cast<std::uint32_t>((count >= 32 ? ~0u : (1u << count) - 1) << from);
}

constexpr std::uint32_t kSeparatorBits =
    (1u << kSeparatorOffsets[0]) | (1u << kSeparatorOffsets[1]) | (1u << kSeparatorOffsets[2]);
constexpr std::uint32_t kDateBits = bits(kDateOffset, kDateWidth);
constexpr std::uint32_t kHyphenBits = (1u << kDateHyphenOffsets[0]) | (1u << kDateHyphenOffsets[1]);
constexpr std::uint32_t kDateDigitBits = kDateBits & ~kHyphenBits;
constexpr std::uint32_t kSizeBits = bits(kSizeOffset, kSizeWidth);
constexpr std::uint32_t kNameBits = bits(kNameOffset, kNameWidth);

struct Masks {
  unsigned length = 0;        // bytes examined: the piece's, at most 32
  std::uint32_t present = 0;  // offsets the piece has
  std::uint32_t blank = 0, dot = 0, digit = 0, hyphen = 0, equals = 0;
};

#if defined(__SSE2__)
std::uint32_t bitmask(__m128i lo, __m128i hi) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) |
         static_cast<std::uint32_t>(_mm_movemask_epi8(hi)) << 16;
}
#endif

Masks masks_of(std::string_view piece) {
  Masks m;
  std::size_t n = piece.size() < kExamined ? piece.size() : kExamined;
  m.length = static_cast<unsigned>(n);
  m.present = bits(0, n);
  // A short piece is copied into zeros, which are none of the bytes looked for.
  alignas(16) char padded[kExamined];
  const char* p = piece.data();
  if (n < kExamined) {
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, p, n);
    p = padded;
  }
#if defined(__SSE2__)
  __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  auto eq = [&](char c) {
    __m128i v = _mm_set1_epi8(c);
    return bitmask(_mm_cmpeq_epi8(lo, v), _mm_cmpeq_epi8(hi, v));
  };
  m.blank = eq(' ');
  m.dot = eq('.');
  m.hyphen = eq('-');
  m.equals = eq('=');
  // Signed compares: bytes 0x80-0xFF are negative and so no digits.
  __m128i below0 = _mm_set1_epi8('0' - 1), above9 = _mm_set1_epi8('9' + 1);
  m.digit = bitmask(_mm_and_si128(_mm_cmpgt_epi8(lo, below0), _mm_cmplt_epi8(lo, above9)),
                    _mm_and_si128(_mm_cmpgt_epi8(hi, below0), _mm_cmplt_epi8(hi, above9)));
#else
  for (std::size_t i = 0; i < kExamined; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    m.blank |= static_cast<std::uint32_t>(c == ' ') << i;
    m.dot |= static_cast<std::uint32_t>(c == '.') << i;
    m.digit |= static_cast<std::uint32_t>(c - '0' < 10u) << i;
    m.hyphen |= static_cast<std::uint32_t>(c == '-') << i;
    m.equals |= static_cast<std::uint32_t>(c == '=') << i;
  }
#endif
  return m;
}

// Lowest set bit at or above `from` within `set`, or `end` when none; set
// has no bits at or above end (<= 32). Branch-free: names vary from line to
// line, and mispredicted branches would cost more than the whole check.
unsigned first_at(std::uint32_t set, unsigned from, unsigned end) {
  std::uint64_t s = (std::uint64_t{set} & (~std::uint64_t{0} << from)) | (std::uint64_t{1} << end);
  return static_cast<unsigned>(std::countr_zero(s));
}

// The name field split strtok-style: the first two tokens at blanks and
// dots, the third, after the delimiter that ended the second, at blanks
// alone. Each token consumes the one delimiter that ends it; an absent token
// is empty. Bytes outside the field (and the LF of a short line) are no
// delimiters.
void check_name(const Masks& m, LineFlags& f) {
  std::uint32_t field = m.present & kNameBits;
  unsigned end = m.length < kNameWidth ? m.length : kNameWidth;  // bytes of the field
  std::uint32_t delim = (m.blank | m.dot) & field;
  std::uint32_t word = ~delim & field;

  unsigned base_start = first_at(word, 0, end);
  unsigned base_end = first_at(delim, base_start, end);
  // Past the field's end when the base ran up to it: then no more tokens.
  unsigned ext_start = first_at(word, base_end + 1, end);
  unsigned ext_end = first_at(delim, ext_start, end);
  unsigned base_len = base_end - base_start;
  unsigned ext_len = ext_end - ext_start;
  // The third token may only begin after the delimiter that ended the second.
  std::uint32_t rest = ~m.blank & field;
  bool third = first_at(rest, ext_end + 1, end) < end;

  // Nine characters pass when the first is the "=" of a numbered entry.
  bool equals_first = (m.equals >> base_start) & 1;
  bool long_base = (base_len > kBaseNameMax) & !((base_len == kBaseNameMax + 1) & equals_first);
  f.name = long_base | (ext_len > kExtensionMax);
  f.extraneous |= third;
}

}  // namespace

LineFlags check_line(std::string_view piece, std::size_t reference_length) {
  LineFlags f;
  f.length = piece.size() != reference_length;
  // Header, comment and continuation lines (as line_kind tells them apart)
  // get the length check only.
  if (!piece.empty() && (piece[0] == '\\' || piece[0] == '*' || piece[0] == ' ')) return f;

  Masks m = masks_of(piece);
  // A line that ends before offset 32 lacks some of the separator and date
  // bytes. A missing byte fails its check: a separator that is not there is
  // not a blank, and a date that is not there is no date. So a short entry
  // line is always reported, even when the file's first line is as short.
  if ((m.blank & m.present & kSeparatorBits) != kSeparatorBits) f.extraneous = true;
  if ((m.digit & m.present & kDateDigitBits) != kDateDigitBits ||
      (m.hyphen & m.present & kHyphenBits) != kHyphenBits) {
    f.date = true;
  }

  check_name(m, f);

  // Size: up to six blanks, then digits to the end of the field. A field cut
  // short by the end of the line is checked over the bytes it has.
  std::uint32_t size_field = m.present & kSizeBits;
  unsigned size_end = m.length < kSizeOffset + kSizeWidth ? m.length : kSizeOffset + kSizeWidth;
  if (size_end < kSizeOffset) size_end = kSizeOffset;
  unsigned lead = first_at(~m.blank & size_field, kSizeOffset, size_end) - kSizeOffset;
  if (lead > kSizeBlanksMax) lead = kSizeBlanksMax;
  std::uint32_t after_lead = size_field & ~bits(kSizeOffset, lead);
  if ((m.digit & after_lead) != after_lead) f.size = true;
  return f;
}

}  // namespace qx::fms
