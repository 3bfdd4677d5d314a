// What a command wrote, kept for its report: the newest bytes of its output
// up to a bound, and its last lines as a console would have shown them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Holds the output of a command as it arrives. Up to the bound it keeps
// every byte; past it, the newest bound bytes (the end of the output is
// what tells why a command failed). Memory stays below twice the bound.
class OutputKeeper {
 public:
  explicit OutputKeeper(std::size_t bound) : bound_(bound) {}
  void add(std::string_view bytes);
  // The kept bytes: the whole output, or its last bound bytes.
  std::string_view kept() const;

 private:
  std::size_t bound_;
  std::string buf_;
};

// The last n lines of console output that are not blank, each as the
// console leaves it: a carriage return goes back to the line's start and
// what follows overwrites, a backspace steps back, a tab moves to the next
// multiple of 8, a bell and escape sequences (ESC [ ... final byte, or ESC
// and one byte) leave nothing, and other control bytes show as "?".
// Trailing blanks are dropped; lines end at line feeds.
std::vector<std::string> last_output_lines(std::string_view output, std::size_t n);

}  // namespace qx
