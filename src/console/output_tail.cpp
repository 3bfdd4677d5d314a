// The kept output of a command and its last lines.
#include "console/output_tail.h"

namespace qx {
namespace {

// One line being built as a console shows it: bytes at columns, a cursor
// that carriage returns, backspaces and tabs move.
struct LineBuilder {
  std::string text;
  std::size_t col = 0;

  void put(char c) {
    if (col < text.size()) {
      text[col] = c;
    } else {
      text.append(col - text.size(), ' ');
      text += c;
    }
    ++col;
  }
  std::string finish() {
    std::size_t end = text.find_last_not_of(' ');
    std::string out = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    text.clear();
    col = 0;
    return out;
  }
};

// Length of the escape sequence at s[i] (an ESC): a control sequence runs
// to its final byte 0x40-0x7E; any other escape takes one byte more.
std::size_t escape_length(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) return 1;
  if (s[i + 1] != '[') return 2;
  std::size_t j = i + 2;
  while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
  return j < s.size() ? j - i + 1 : s.size() - i;
}

}  // namespace

void OutputKeeper::add(std::string_view bytes) {
  buf_.append(bytes);
  // Trimmed only once the buffer holds twice the bound, so each byte is
  // moved at most once on average.
  if (buf_.size() > 2 * bound_) buf_.erase(0, buf_.size() - bound_);
}

std::string_view OutputKeeper::kept() const {
  std::string_view all(buf_);
  return all.size() > bound_ ? all.substr(all.size() - bound_) : all;
}

std::vector<std::string> last_output_lines(std::string_view output, std::size_t n) {
  std::vector<std::string> lines;
  LineBuilder line;
  auto end_line = [&] {
    std::string done = line.finish();
    if (!done.empty()) lines.push_back(std::move(done));
  };
  for (std::size_t i = 0; i < output.size(); ++i) {
    char c = output[i];
    switch (c) {
      case '\n':
        end_line();
        break;
      case '\r':
        line.col = 0;
        break;
      case '\b':
        if (line.col > 0) --line.col;
        break;
      case '\t':
        do line.put(' ');
        while (line.col % 8 != 0);
        break;
      case '\a':
        break;
      case '\x1b':
        i += escape_length(output, i) - 1;
        break;
      default:
        line.put((static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c);
        break;
    }
  }
  end_line();
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
  return lines;
}

}  // namespace qx
