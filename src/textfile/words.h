// Words and numbers in a line of text, taken the way the C library's strtok
// and atoi take them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx {

// A strtok-like cursor whose delimiters may change from one word to the
// next: delimiters in front of a word are skipped, the delimiter that ends
// it is consumed. An empty view when nothing is left.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text), end_(text.size()) {}
  // The words of the first `end` bytes of text only; the bytes after them
  // are never part of a word but may be looked at, so a short field inside
  // a longer line is scanned a block at a time too.
  Words(std::string_view text, std::size_t end) : text_(text), end_(std::min(end, text.size())) {}
  // The delimiters are one or two bytes (d2 may repeat d1): tested inline,
  // not searched, as the scan takes several words of every entry line.
  std::string_view next(char d1, char d2) {
    auto is_delim = [d1, d2](char c) { return c == d1 || c == d2; };
    std::size_t b = pos_;
    while (b < end_ && is_delim(text_[b])) ++b;
    if (b == end_) {
      pos_ = b;
      return {};
    }
    std::size_t e = std::min(find_delim(b + 1, d1, d2), end_);
    pos_ = e < end_ ? e + 1 : e;
    return text_.substr(b, e - b);
  }
  std::string_view next(char d) { return next(d, d); }

 private:
  // The first delimiter at or after from, or a place at or past end_.
  std::size_t find_delim(std::size_t from, char d1, char d2) const {
    std::size_t e = from;
#if defined(__SSE2__)
    const __m128i v1 = _mm_set1_epi8(d1), v2 = _mm_set1_epi8(d2);
    while (e < end_ && text_.size() - e >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + e));
      auto mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, v1), _mm_cmpeq_epi8(v, v2))));
      if (mask) return e + static_cast<std::size_t>(std::countr_zero(mask));
      e += 16;
    }
#endif
    while (e < end_ && text_[e] != d1 && text_[e] != d2) ++e;
    return e;
  }

  std::string_view text_;
  std::size_t end_;
  std::size_t pos_ = 0;
};

// Decimal value in the manner of atoi: leading white space (blank, tab, LF,
// VT, FF, CR), a sign, digits up to the first non-digit; no digits give 0.
// Wraps instead of overflowing, so the low bits are those of any narrower
// two's-complement arithmetic.
constexpr std::int64_t decimal_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  std::uint64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
  if (neg) v = ~v + 1;
  return static_cast<std::int64_t>(v);
}

}  // namespace qx
