// Words and numbers in a line of text, taken the way the C library's strtok
// and atoi take them.
#pragma once

#include <cstdint>
#include <string_view>

namespace qx {

// A strtok-like cursor whose delimiters may change from one word to the
// next: delimiters in front of a word are skipped, the delimiter that ends
// it is consumed. An empty view when nothing is left.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  // The delimiters are one or two bytes (d2 may repeat d1): tested inline,
  // not searched, as the scan takes several words of every entry line.
  std::string_view next(char d1, char d2) {
    auto is_delim = [d1, d2](char c) { return c == d1 || c == d2; };
    std::size_t b = pos_;
    while (b < text_.size() && is_delim(text_[b])) ++b;
    if (b == text_.size()) {
      pos_ = b;
      return {};
    }
    std::size_t e = b;
    while (e < text_.size() && !is_delim(text_[e])) ++e;
    pos_ = e < text_.size() ? e + 1 : e;
    return text_.substr(b, e - b);
  }
  std::string_view next(char d) { return next(d, d); }

 private:
  std::string_view text_;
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
