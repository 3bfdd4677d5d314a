// FMS line kinds, header words and end-of-line fields.
#include "fms/fms_line.h"

namespace qx::fms {

bool is_header(std::string_view line) {
  // substr stops at the end of a shorter line, so no length check is needed and such a line simply
  // compares unequal.
  return line.substr(0, 4) == "\\FMS";
}

LineKind line_kind(std::string_view line, bool first_line) {
  // Must come before the switch, which reads line[0].
  if (line.empty()) return LineKind::kEntry;
  switch (line[0]) {
    case '\\':
      return first_line && is_header(line) ? LineKind::kHeader : LineKind::kComment;
    case '*':
      return LineKind::kComment;
    case ' ':
      return LineKind::kContinuation;
    case '=':
      return LineKind::kNumbered;
    default:
      return LineKind::kEntry;
  }
}

std::string_view without_lf(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

Header parse_header(std::string_view line) {
  Header h;
  if (!is_header(line)) return h;
  std::string_view rest = without_lf(line.substr(4));
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    std::size_t j = i;
    while (j < rest.size() && rest[j] != ' ') ++j;
    std::string_view word = rest.substr(i, j - i);
    i = j;
    // Blanks at the end of the line carry i to rest.size() and leave an empty word.
    if (word.empty()) continue;
    if (word.substr(0, 3) == "CH(") {
      // The path is what stands between "CH(" and the word's last character
      // (the closing parenthesis). A bare "CH(" names the empty path.
      std::string_view path = word.substr(3);
      // remove_suffix on an empty view is undefined, and a bare "CH(" leaves the path empty.
      if (!path.empty()) path.remove_suffix(1);
      h.chained = true;
      // A later CH( word overwrites the path of an earlier one. The copy lets the header outlive
      // the line's buffer.
      h.next_path = std::string(path);
    } else if (word == "TOP") {
      h.top = true;
    }
  }
  return h;
}

std::string_view code_field(std::string_view line) {
  std::string_view body = without_lf(line);
  // Sizes are unsigned: for "XY" the subtraction below would wrap round to a huge offset and
  // substr would throw.
  if (body.size() < kCodeWidth) return {};
  return body.substr(body.size() - kCodeWidth);
}

bool is_upload_line(std::string_view line) {
  return line.substr(0, 10) == "  Uploaded";
}

}  // namespace qx::fms
