// Repairing an FMS file's lines: each repair undoes one editor's slip and
// keeps what every character means; anything that would take a guess is
// left as it stands and said.
#include "fms/line_repair.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "fms/fms_line.h"
#include "textfile/cp437.h"
#include "textfile/read_helpers.h"

namespace qx::fms {
namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kNeedsPerson = ": needs a person";
constexpr std::size_t kTabStop = 8;

std::string hex_byte(int b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(b));
  return buf;
}

std::string code_point(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// "3", "3 and 11", "3, 11 and 19"
std::string column_list(const std::vector<std::size_t>& cols) {
  std::string s;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (i > 0) s += i + 1 == cols.size() ? " and " : ", ";
    s += std::to_string(cols[i]);
  }
  return s;
}

// One UTF-8 character turned into its code page 437 byte, and how often.
struct Turned {
  std::string utf8;
  int byte;
  std::size_t times;
};

bool is_high(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// Whether the bytes hold a tab, a CR or a byte 0x80-0xFF, looked for eight
// bytes at a time (--check asks this of every line).
bool has_special(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  auto has_zero_byte = [&](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if ((w & kHighs) != 0 || has_zero_byte(w ^ (kOnes * '\t')) || has_zero_byte(w ^ (kOnes * '\r')))
      return true;
  }
  for (; i < s.size(); ++i)
    if (s[i] == '\t' || s[i] == '\r' || is_high(s[i])) return true;
  return false;
}

// The line's characters with the line end's CRs dropped, as the readers
// measure them (a CR inside the line is dropped too).
std::string without_crs(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '\r') s += c;
  return s;
}

// The line is left as it stands; its length is what the readers see.
void person(LineDraft& d, std::string_view body, std::string why) {
  d.needs_person = std::move(why);
  d.needs_person += kNeedsPerson;
  d.repairs.clear();
  d.text = without_crs(body);
}

bool is_blank_line_start(std::string_view text) {
  return text.empty() || text[0] == ' ';
}

}  // namespace

LineDraft draft_line(std::string_view line, bool first_line) {
  LineDraft d;
  d.original = line;
  d.first_line = first_line;
  std::string_view body = line;
  if (!body.empty() && body.back() == '\n') {
    body.remove_suffix(1);
  } else {
    d.has_end = false;
  }
  std::size_t crs = 0;
  while (crs < body.size() && body[body.size() - 1 - crs] == '\r') ++crs;
  d.end_is_crlf = d.has_end && crs == 1;
  body.remove_suffix(crs);

  const bool header = first_line && is_header(body);
  std::vector<std::size_t> tabs;
  std::vector<Turned> turned;
  // Bytes 0x80-0xFF that are no UTF-8: the line holds code page 437 text.
  bool cp437_bytes = false;
  std::string first_utf8;  // the first UTF-8 character, should the line hold both
  std::string& out = d.text;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (c == '\r') {
      person(d, body,
             std::string("a carriage return inside the line, at column ") +
                 std::to_string(out.size()));
      return d;
    }
    if (c == '\t') {
      if (header) {
        person(d, body,
               "a tab in the header line would change its words (only blanks separate them)");
        return d;
      }
      tabs.push_back(out.size());
      out.append(kTabStop - out.size() % kTabStop, ' ');
      ++i;
      continue;
    }
    if (!is_high(c)) {
      // The plain characters up to the next that needs a look, at once.
      std::size_t end = i + 1;
      while (end < body.size() && !is_high(body[end]) && body[end] != '\t' && body[end] != '\r')
        ++end;
      out.append(body.substr(i, end - i));
      i = end;
      continue;
    }
    const Utf8Char u = utf8_char_at(body.substr(i));
    if (u.length == 0) {
      cp437_bytes = true;
      out += c;
      ++i;
      continue;
    }
    const std::string utf8(body.substr(i, u.length));
    if (header) {
      person(d, body, utf8 + " (UTF-8) in the header line would change its words");
      return d;
    }
    const int b = unicode_to_cp437(u.code);
    if (b < 0) {
      person(d, body, utf8 + " (UTF-8 " + code_point(u.code) + ") has no code page 437 form");
      return d;
    }
    if (first_utf8.empty()) first_utf8 = utf8;
    auto it =
        std::find_if(turned.begin(), turned.end(), [&](const Turned& t) { return t.utf8 == utf8; });
    if (it == turned.end()) {
      turned.push_back({utf8, b, 1});
    } else {
      ++it->times;
    }
    out += static_cast<char>(b);
    i += u.length;
  }
  if (cp437_bytes && !turned.empty()) {
    person(d, body,
           first_utf8 + " (UTF-8) stands among code page 437 characters, so its bytes may be " +
               "code page 437 characters too");
    return d;
  }
  // Turned, the line must not read as UTF-8 once more (a fix run again
  // would turn its code page 437 characters).
  for (std::size_t i = 0; !turned.empty() && i < out.size(); ++i) {
    if (is_high(out[i]) && utf8_char_at(std::string_view(out).substr(i)).length > 0) {
      person(d, body,
             first_utf8 + " (UTF-8) turned into code page 437 gives bytes that read as UTF-8 " +
                 "again");
      return d;
    }
  }
  if (!tabs.empty()) {
    d.repairs.push_back(std::string(tabs.size() == 1 ? "tab at column " : "tabs at columns ") +
                        column_list(tabs) + " turned into blanks");
  }
  for (const Turned& t : turned) {
    std::string r = t.utf8 + " (UTF-8) turned into code page 437 " + hex_byte(t.byte);
    if (t.times > 1) {
      r += " (";
      r += std::to_string(t.times);
      r += " times)";
    }
    d.repairs.push_back(std::move(r));
  }
  return d;
}

FileDraft draft_file(std::string_view bytes) {
  FileDraft f;
  // An editor may put its mark in front of one that is there already.
  while (bytes.starts_with(kByteOrderMark)) {
    f.had_mark = true;
    bytes.remove_prefix(kByteOrderMark.size());
  }
  const std::size_t z = bytes.find(kCtrlZ);
  if (z != std::string_view::npos) {
    f.tail = bytes.substr(z);
    bytes = bytes.substr(0, z);
  }
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    f.lines.push_back(draft_line(bytes.substr(at, end - at), at == 0));
    at = end;
  }
  return f;
}

void add_lengths(const FileDraft& file, LengthTally& tally) {
  for (const LineDraft& l : file.lines) tally.add(l.text.size());
}

namespace {

bool is_entry_text(std::string_view text, bool first_line) {
  const LineKind kind = line_kind(text, first_line);
  return !is_blank_line_start(text) && (kind == LineKind::kEntry || kind == LineKind::kNumbered);
}

// Why a short entry line cannot be padded in front of its code, its last
// three characters.
enum class PadBlock { kNone, kInFields, kNoCode, kNoBlank };

PadBlock entry_pad_block(std::string_view text, const IsCode& is_code) {
  const std::size_t n = text.size();
  if (n < kDescOffset + kCodeWidth) return PadBlock::kInFields;
  if (!is_code(text.substr(n - kCodeWidth))) return PadBlock::kNoCode;
  if (text[n - kCodeWidth - 1] != ' ') return PadBlock::kNoBlank;
  return PadBlock::kNone;
}

}  // namespace

LineResult finish_line(const LineDraft& line, std::size_t chain_length, const IsCode& is_code) {
  LineResult r;
  auto keep = [&](std::string why) {
    r.bytes = std::string(line.original);
    r.needs_person = std::move(why);
    r.repairs.clear();
    return r;
  };
  if (!line.needs_person.empty()) return keep(line.needs_person);
  std::string text = line.text;
  r.repairs = line.repairs;
  const std::size_t n = text.size();
  if (n > kMaxLineLength)
    return keep(std::to_string(n) + " characters, more than the " + std::to_string(kMaxLineLength) +
                " a line may have" + std::string(kNeedsPerson));
  if (n > chain_length)
    return keep(std::to_string(n) + " characters, more than the chain's " +
                std::to_string(chain_length) + std::string(kNeedsPerson));
  if (n < chain_length && chain_length > kMaxLineLength)
    return keep(std::string("shorter than the chain's ") + std::to_string(chain_length) +
                " characters, more than the " + std::to_string(kMaxLineLength) +
                " a line may have" + std::string(kNeedsPerson));
  if (n < chain_length) {
    const bool entry = is_entry_text(text, line.first_line);
    const std::string padded = std::string("padded from ") + std::to_string(n) + " to " +
                               std::to_string(chain_length) + " characters";
    if (entry) {
      // The code is the line's last three characters wherever the line
      // ends; the blanks go in front of it.
      std::string why;
      const std::string code = n >= kCodeWidth ? text.substr(n - kCodeWidth) : text;
      switch (entry_pad_block(text, is_code)) {
        case PadBlock::kInFields:
          why = "its last three characters \"" + code + "\" stand before column " +
                std::to_string(kDescOffset) + ", in the name, size or date field";
          break;
        case PadBlock::kNoCode:
          why = "its last three characters \"" + code + "\" are no directory's code";
          break;
        case PadBlock::kNoBlank:
          why = "no blank stands in front of its code " + code;
          break;
        case PadBlock::kNone:
          break;
      }
      if (!why.empty())
        return keep(std::string("entry line of ") + std::to_string(n) +
                    " characters whose directory code is " + "not in its columns (" + why + ")" +
                    std::string(kNeedsPerson));
      text.insert(n - kCodeWidth, chain_length - n, ' ');
      r.repairs.push_back(padded + " in front of its code " + code);
    } else {
      text.append(chain_length - n, ' ');
      r.repairs.push_back(padded);
    }
  }
  r.bytes = std::move(text);
  r.bytes += "\r\n";
  return r;
}

LineOutlook line_outlook(std::string_view line, bool first_line, const IsCode& is_code) {
  LineOutlook o;
  const std::string_view body = without_lf(line);
  // Most lines hold nothing to turn: judged as they stand, with no copy.
  const bool plain = !has_special(body);
  std::string turned;
  std::string_view text = body;
  if (!plain) {
    LineDraft d = draft_line(line, first_line);
    o.person = !d.needs_person.empty();
    o.changed = !d.repairs.empty();
    turned = std::move(d.text);
    text = turned;
  }
  o.length = text.size();
  o.paddable =
      !is_entry_text(text, first_line) || entry_pad_block(text, is_code) == PadBlock::kNone;
  return o;
}

bool fix_makes_right(const LineOutlook& o, std::size_t chain_length) {
  if (o.person || o.length > chain_length || chain_length > kMaxLineLength) return false;
  return o.length == chain_length || o.paddable;
}

FileRepair finish_file(const FileDraft& file, std::size_t chain_length, const IsCode& is_code) {
  FileRepair out;
  out.changed = file.had_mark;
  std::int64_t number = 0;
  for (const LineDraft& line : file.lines) {
    ++number;
    LineResult r = finish_line(line, chain_length, is_code);
    if (number == 1 && file.had_mark)
      r.repairs.insert(r.repairs.begin(), "byte-order mark removed");
    if (!line.has_end && r.needs_person.empty()) r.repairs.push_back("CR LF added at its end");
    const bool differs = r.bytes != line.original;
    if (differs || (number == 1 && file.had_mark)) ++out.lines_changed;
    out.changed = out.changed || differs;
    if (r.needs_person.empty() && differs) {
      if (!line.has_end) {
        out.end_added = true;
      } else if (!line.end_is_crlf) {
        ++out.lf_ends;
      }
    }
    if (!r.repairs.empty()) {
      std::string text;
      for (const std::string& s : r.repairs) {
        if (!text.empty()) text += "; ";
        text += s;
      }
      out.repaired.push_back({number, std::move(text)});
    }
    if (!r.needs_person.empty()) out.needs_person.push_back({number, std::move(r.needs_person)});
    out.bytes += r.bytes;
  }
  out.bytes.append(file.tail);
  return out;
}

}  // namespace qx::fms
