// CP437 to escaped UTF-8, and the fields of an entry's lines.
#include "quilldex/web/web_text.h"

#include <array>
#include <cstdint>

#include "fms/fms_line.h"
#include "textfile/cp437.h"

namespace qx {
namespace {

// Bytes that go out as they are: printable ASCII but for those that the
// format escapes. Runs of them are copied whole.
constexpr std::array<bool, 256> plain_bytes(std::string_view escaped) {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x7F; ++b) t[static_cast<std::size_t>(b)] = true;
  for (char c : escaped) t[static_cast<unsigned char>(c)] = false;
  return t;
}
constexpr std::array<bool, 256> kJsonPlain = plain_bytes("\"\\");
constexpr std::array<bool, 256> kHtmlPlain = plain_bytes("&<>\"");

// Appends text, each run of plain bytes whole and every other byte as
// special(byte) gives it.
template <typename Special>
void append_decoded(std::string& out, std::string_view text, const std::array<bool, 256>& plain,
                    Special special) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<std::uint8_t>(text[i]);
    if (plain[b]) continue;
    out.append(text.data() + run, i - run);
    out += special(b);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string_view skip_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// The blank-delimited word at the front of s (after any blanks), taken off.
std::string_view take_word(std::string_view& s) {
  s = skip_blanks(s);
  std::size_t e = s.find(' ');
  if (e == std::string_view::npos) e = s.size();
  std::string_view w = s.substr(0, e);
  s.remove_prefix(e);
  return w;
}

}  // namespace

void append_json_text(std::string& out, std::string_view cp437) {
  append_decoded(out, cp437, kJsonPlain, [](std::uint8_t b) -> std::string_view {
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
  append_decoded(out, cp437, kHtmlPlain, [](std::uint8_t b) -> std::string_view {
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

EntryFields entry_fields(std::string_view lines) {
  std::size_t lf = lines.find('\n');
  std::string_view entry = lines.substr(0, lf);
  EntryFields f;
  f.more = lf == std::string_view::npos ? std::string_view{} : lines.substr(lf + 1);
  std::string_view rest = entry.substr(std::min(entry.size(), fms::kNameWidth));
  take_word(rest);  // the size, which the record holds as a number
  f.date = take_word(rest);
  f.description = skip_blanks(rest);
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
