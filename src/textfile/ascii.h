// Upper-casing as DOS does it for option letters and file names: a-z become
// A-Z and every other byte stays as it is (code page 437 letters too); and
// lower-casing the same way, for names made on Linux (adapters, web pages).
#pragma once

#include <string>
#include <string_view>

namespace qx {

// One character; an int so that a setting of -1 (none) passes unchanged.
constexpr int upper_ascii(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The bytes with a-z turned into A-Z and every other byte unchanged.
inline std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

constexpr char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The bytes with A-Z turned into a-z and every other byte unchanged.
inline std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

// True when a and b are equal once a-z are upper-cased.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  return true;
}

}  // namespace qx
