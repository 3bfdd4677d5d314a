// The column check of one FMS line piece.
//
// Every examined byte lies in offsets 0-31, so the check turns those bytes
// into bit masks (bit i for offset i: blank, dot, digit) and judges each
// field with a few mask operations, free of data-dependent branches: the
// checker runs it on every line of catalogues of millions of lines.
#include "fms/entry_check.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qx::fms {
namespace {

constexpr std::size_t kExamined = kExaminedWidth;

constexpr std::uint32_t bits(std::size_t from, std::size_t count) {
  return static_cast<std::uint32_t>(((std::uint64_t{1} << count) - 1) << from);
}

constexpr std::uint32_t kSeparatorBits =
    (1u << kSeparatorOffsets[0]) | (1u << kSeparatorOffsets[1]) | (1u << kSeparatorOffsets[2]);
constexpr std::uint32_t kHyphenBits = (1u << kDateHyphenOffsets[0]) | (1u << kDateHyphenOffsets[1]);
constexpr std::uint32_t kDateDigitBits = bits(kDateOffset, kDateWidth) & ~kHyphenBits;
constexpr std::uint32_t kSizeBits = bits(kSizeOffset, kSizeWidth);
constexpr std::uint32_t kNameBits = bits(kNameOffset, kNameWidth);

// Bit i stands for offset i of the piece; offsets past its end have no bits.
struct Masks {
  std::uint32_t blank = 0, dot = 0, digit = 0, hyphen = 0;
};

#if defined(__SSE2__)
std::uint32_t bitmask(__m128i lo, __m128i hi) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) |
         static_cast<std::uint32_t>(_mm_movemask_epi8(hi)) << 16;
}

// 0xFF in each byte that is an ASCII digit: c - ('0' + 128) as a signed byte
// is below -118 exactly for '0'-'9'.
__m128i digits(__m128i v) {
  return _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>('0' + 128))),
                        _mm_set1_epi8(-128 + 10));
}
#endif

// p holds 32 bytes (a short piece is padded with zeros, none of which is a
// byte looked for).
[[gnu::always_inline]] inline Masks masks_of(const char* p) {
  Masks m;
#if defined(__SSE2__)
  __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i blank = _mm_set1_epi8(' ');
  m.blank = bitmask(_mm_cmpeq_epi8(lo, blank), _mm_cmpeq_epi8(hi, blank));
  m.digit = bitmask(digits(lo), digits(hi));
  // Dots matter in the name field only, hyphens in the date only.
  m.dot = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, _mm_set1_epi8('.'))));
  m.hyphen = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, _mm_set1_epi8('-'))))
             << 16;
#else
  for (std::size_t i = 0; i < kExamined; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    m.blank |= static_cast<std::uint32_t>(c == ' ') << i;
    m.dot |= static_cast<std::uint32_t>(c == '.') << i;
    m.digit |= static_cast<std::uint32_t>(static_cast<unsigned>(c - '0') < 10u) << i;
    m.hyphen |= static_cast<std::uint32_t>(c == '-') << i;
  }
#endif
  return m;
}

// Lowest set bit at or above `from` within `set`, or `end` when none; set
// has no bits at or above end (<= 32).
unsigned first_at(std::uint32_t set, unsigned from, unsigned end) {
  std::uint64_t s = (std::uint64_t{set} & (~std::uint64_t{0} << from)) | (std::uint64_t{1} << end);
  return static_cast<unsigned>(std::countr_zero(s));
}

// The name field split strtok-style: the first two tokens at blanks and
// dots, the third, after the delimiter that ended the second, at blanks
// alone. Each token consumes the one delimiter that ends it; an absent token
// is empty. Bytes outside the field (and the LF of a short line) are no
// delimiters.
[[gnu::always_inline]] inline LineFlags check_name(const char* p, std::uint32_t present,
                                                   unsigned length, const Masks& m) {
  std::uint32_t field = present & kNameBits;
  unsigned end = length < kNameWidth ? length : static_cast<unsigned>(kNameWidth);
  std::uint32_t delim = (m.blank | m.dot) & field;
  std::uint32_t word = ~delim & field;

  unsigned base_start = first_at(word, 0, end);
  unsigned base_end = first_at(delim, base_start, end);
  // Past the field's end when the base ran up to it: then no more tokens.
  unsigned ext_start = first_at(word, base_end + 1, end);
  unsigned ext_end = first_at(delim, ext_start, end);
  unsigned base_len = base_end - base_start;
  unsigned ext_len = ext_end - ext_start;
  bool third = first_at(~m.blank & field, ext_end + 1, end) < end;

  bool long_base = base_len > kBaseNameMax;
  // Nine characters pass when the first is the "=" of a numbered entry.
  if (base_len == kBaseNameMax + 1 && p[base_start] == '=') long_base = false;
  return ((long_base | (ext_len > kExtensionMax)) ? kNameFlag : 0) | (third ? kExtraneousFlag : 0);
}

// The entry-line checks over p's first 32 bytes, of which the first
// `length` are the piece's (a short piece is padded with zeros). Inlined
// twice, so that the usual full-length case folds its constants.
[[gnu::always_inline]] inline LineFlags check_entry(const char* p, unsigned length) {
  LineFlags f = 0;
  std::uint32_t present = bits(0, length);
  Masks m = masks_of(p);

  // A line that ends before offset 32 lacks some of the separator and date
  // bytes. A missing byte fails its check: a separator that is not there is
  // not a blank, and a date that is not there is no date. So a short entry
  // line is always reported, even when the file's first line is as short.
  if ((m.blank & kSeparatorBits) != kSeparatorBits) f |= kExtraneousFlag;
  if ((m.digit & kDateDigitBits) != kDateDigitBits || (m.hyphen & kHyphenBits) != kHyphenBits) {
    f |= kDateFlag;
  }

  f |= check_name(p, present, length, m);

  // Size: up to six blanks, then digits to the end of the field. A field cut
  // short by the end of the line is checked over the bytes it has.
  std::uint32_t size_field = present & kSizeBits;
  unsigned size_end = length < kSizeOffset + kSizeWidth ? length : kSizeOffset + kSizeWidth;
  if (size_end < kSizeOffset) size_end = kSizeOffset;
  unsigned lead = first_at(~m.blank & size_field, kSizeOffset, size_end) - kSizeOffset;
  if (lead > kSizeBlanksMax) lead = kSizeBlanksMax;
  std::uint32_t after_lead = size_field & ~bits(kSizeOffset, lead);
  if ((m.digit & after_lead) != after_lead) f |= kSizeFlag;
  return f;
}

// True when a whole entry line (32 bytes at p) is of the usual plain shape
// and so certainly passes check_entry: separators, hyphens and date digits
// in place; a size of blanks then digits; a name field that is a base name
// from offset 0, then (after one blank or dot) an extension right after it,
// then nothing but blanks and at most one dot. Other name fields that pass
// (blanks or dots in a row between base and extension, say) are left to
// check_entry.
[[gnu::always_inline]] inline bool plainly_clean(const char* p, const Masks& m) {
  constexpr std::uint32_t kSizeLast = 1u << (kSizeOffset + kSizeWidth - 1);
  constexpr std::uint32_t kDigitBits = kDateDigitBits | kSizeLast;
  // Blanks at the separators, digits in the date and at the size's last
  // offset, hyphens in the date, blanks or digits in the rest of the size:
  // sets of offsets apart, so one compare judges them all.
  std::uint32_t fixed = (m.blank & kSeparatorBits) | (m.digit & kDigitBits) |
                        (m.hyphen & kHyphenBits) | ((m.blank | m.digit) & kSizeBits & ~kSizeLast);
  std::uint32_t wrong = fixed ^ (kSeparatorBits | kDigitBits | kHyphenBits | kSizeBits);
  // The size's blanks come first: adding the field's lowest bit to them
  // carries past them all.
  std::uint32_t size_blanks = m.blank & kSizeBits;
  wrong |= (size_blanks + (1u << kSizeOffset)) & size_blanks;
  std::uint32_t dot = m.dot & kNameBits;
  std::uint32_t word = ~(m.blank | dot) & kNameBits;
  unsigned base = static_cast<unsigned>(std::countr_one(word));
  std::uint32_t rest = word >> (base + 1);  // the extension's characters, from bit 0
  unsigned ext = static_cast<unsigned>(std::countr_one(rest));
  // Nothing after the extension but blanks and one dot.
  wrong |= (rest >> ext) | (dot >> (base + ext + 2)) | (ext > kExtensionMax);
  bool base_fits = base - 1 < kBaseNameMax || (base == kBaseNameMax + 1 && p[0] == '=');
  return wrong == 0 && base_fits;
}

bool is_unchecked_kind(char first) {
  return first == '\\' || first == '*' || first == ' ';
}

#if defined(__x86_64__) && defined(__GNUC__)
// The masks of masks_of, all 32 bytes in one 256-bit register.
[[gnu::target("avx2"), gnu::always_inline]] inline Masks masks_by_32(const char* p) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  Masks m;
  m.blank =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '))));
  m.digit = static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpgt_epi8(_mm256_set1_epi8(-128 + 10),
                        _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>('0' + 128))))));
  m.dot = static_cast<std::uint32_t>(
              _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('.')))) &
          kNameBits;
  m.hyphen = static_cast<std::uint32_t>(
                 _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')))) &
             kHyphenBits;
  return m;
}

// count_passing on processors with 256-bit compares.
[[gnu::target("avx2")]] std::size_t count_passing_by_32(const char* p, std::size_t stride,
                                                        std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char* line = p + i * stride;
    bool passes = is_unchecked_kind(line[0]) || plainly_clean(line, masks_by_32(line)) ||
                  !check_entry(line, kExamined);
    if (!passes) return i;
  }
  return count;
}
#endif

}  // namespace

bool wide_compares() {
#if defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::size_t count_passing(const char* p, std::size_t stride, std::size_t count,
                          [[maybe_unused]] bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wide) return count_passing_by_32(p, stride, count);
#endif
  std::size_t i = 0;
  for (; i < count; ++i, p += stride) {
    if (is_unchecked_kind(p[0]) || plainly_clean(p, masks_of(p))) continue;
    if (check_entry(p, kExamined)) break;
  }
  return i;
}

LineFlags check_line(std::string_view piece, std::size_t reference_length) {
  LineFlags f = piece.size() != reference_length ? kLengthFlag : 0;
  // Header, comment and continuation lines (as line_kind tells them apart)
  // get the length check only.
  if (!piece.empty() && is_unchecked_kind(piece[0])) return f;
  if (piece.size() >= kExamined) return f | check_entry(piece.data(), kExamined);
  alignas(16) char padded[kExamined] = {};
  std::memcpy(padded, piece.data(), piece.size());
  return f | check_entry(padded, static_cast<unsigned>(piece.size()));
}

}  // namespace qx::fms
