// The DOS text colours by name, and the attribute byte of a foreground on a
// background: foreground in bits 0-3, background in bits 4-6.
#pragma once

#include <cstdint>

namespace qx {

enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kLightGrey = 7,
  kDarkGrey = 8,
  kYellow = 14,
  kWhite = 15,
};

constexpr std::uint8_t attribute(int fg, int bg) {
  return static_cast<std::uint8_t>(fg + 16 * bg);
}

// Light grey on black: the screen before and after a run.
inline constexpr std::uint8_t kPlainAttr = attribute(kLightGrey, kBlack);

}  // namespace qx
