// Findings in the configuration file's lines and in the directory file.
#include <string>

#include "fms/fms_line.h"
#include "quilldex/check/check.h"
#include "quilldex/setup/dirfile.h"

namespace qx {
namespace {

// Configuration lines: the two of one character each, the header file's
// (the first after them) and the number range's (the last that is read).
constexpr std::size_t kSortLine = 5, kReverseLine = 6;
constexpr std::size_t kHeaderLine = 7, kRangeLine = 10;
// The longest directory name: its field holds 8 characters.
constexpr std::size_t kMaxNameLength = 8;

std::string quoted(std::string_view text) {
  std::string r;
  r.reserve(text.size() + 2);
  r += '"';
  r += text;
  r += '"';
  return r;
}

// Where the settings after lines 5 and 6 are read from: the four characters
// of lines 5 and 6 are taken by position, whatever the lines hold, and the
// header file is read from the rest of the line they end in.
struct AfterFlags {
  std::size_t line;  // 1-based line of the header file setting
  bool rest;         // only the rest of that line, after its first characters
};
AfterFlags after_flags(const std::vector<std::string>& pieces) {
  std::size_t i = 4, at = 0;  // lines 1 to 4 are whole lines
  for (int taken = 0; taken < 4 && i < pieces.size(); ++taken) {
    if (++at == pieces[i].size()) ++i, at = 0;
  }
  return {i + 1, at > 0};
}

std::string shift_text(AfterFlags a) {
  std::string from = a.rest ? "the rest of line " : "line ";
  return "the header file is then read from " + from + std::to_string(a.line) +
         ", the footer file from line " + std::to_string(a.line + 1) + ", the archiver from line " +
         std::to_string(a.line + 2) + " and the number range from line " +
         std::to_string(a.line + 3);
}

// "low,high": two decimal numbers (each may have a sign) and a comma,
// blanks around them allowed.
bool is_low_high(std::string_view t) {
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  };
  auto number = [&] {
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > digits;
  };
  blanks();
  if (!number()) return false;
  blanks();
  if (i == t.size() || t[i++] != ',') return false;
  blanks();
  if (!number()) return false;
  blanks();
  return i == t.size();
}

// Whether the first number of t (a text that is_low_high passed, or the
// part after its comma) lies in -32768..32767.
bool fits_16_bits(std::string_view t) {
  long long v = 0;
  bool neg = false;
  std::size_t i = t.find_first_not_of(" \t");
  if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > 32768) return false;
  }
  return neg ? v <= 32768 : v <= 32767;
}

}  // namespace

ConfigCheck check_config(std::string_view path, TextReader& in, const Config& config) {
  ConfigCheck result;
  Findings& out = result.findings;
  auto add = [&](std::int64_t line, std::string text) {
    out.push_back({std::string(path), line, std::move(text)});
  };
  // Nothing after line 10 is read.
  std::vector<std::string> pieces;
  for (std::string_view p; pieces.size() < kRangeLine && !(p = in.read_piece()).empty();)
    pieces.emplace_back(p);
  if (in.skipped_mark()) add(1, std::string(kMarkFinding));

  const AfterFlags after = after_flags(pieces);
  const bool shifted = after.line != kHeaderLine || after.rest;
  if (after.line + 3 != kRangeLine && pieces.size() >= kHeaderLine) result.range_as_written = false;
  result.settings_moved = shifted && pieces.size() >= kSortLine;
  bool shift_told = false;
  struct OneChar {
    std::size_t line;
    const char* setting;
    const char* fix;
  };
  for (const OneChar& c :
       {OneChar{kSortLine, "sort type", "A (by name) or D (by date)"},
        OneChar{kReverseLine, "reverse sort", "N (normal order) or Y (reversed)"}}) {
    if (pieces.size() < c.line) break;  // the file ends before: the defaults
    std::string_view text = fms::without_lf(pieces[c.line - 1]);
    if (text.size() == 1) continue;
    std::string what = c.setting;
    if (text.empty()) {
      what += " line is empty";
    } else {
      what += ' ';
      what += quoted(text);
      what += " is not one character";
    }
    if (shifted && !shift_told) {
      what += ", so " + shift_text(after);
      shift_told = true;
    }
    add(static_cast<std::int64_t>(c.line), what + "; write " + c.fix + " alone on the line");
  }

  if (pieces.size() >= kRangeLine) {
    std::string_view text = fms::without_lf(pieces[kRangeLine - 1]);
    if (!text.empty() && !(is_low_high(text) && fits_16_bits(text) &&
                           fits_16_bits(text.substr(text.find(',') + 1)) &&
                           (shifted || config.rangelo <= config.rangehi))) {
      result.range_as_written = false;
      std::string what = "number range " + quoted(text) +
                         " is not low,high (two numbers from -32768 to 32767, low first)";
      if (!shifted) {
        what += ": it is read as " + std::to_string(config.rangelo) + " to " +
                std::to_string(config.rangehi) + ", and numbered entries outside it are left out";
      }
      add(static_cast<std::int64_t>(kRangeLine),
          what + "; write e.g. 0,32767 (0 as low also lists the entries without a number)");
    }
  }
  return result;
}

Findings check_dirfile(std::string_view path, TextReader& in, DirectoryList& dirs) {
  Findings out;
  auto add = [&](std::int64_t line, std::string text) {
    out.push_back({std::string(path), line, std::move(text)});
  };
  std::int64_t line = 0;
  for (std::string_view piece = in.read_piece(); !piece.empty(); piece = in.read_piece()) {
    ++line;
    if (line == 1 && in.skipped_mark()) add(1, std::string(kMarkFinding));
    Directory d;
    const bool parsed = parse_dirline(piece, d);
    if (parsed) dirs.push_back(d);
    std::size_t quotes = 0;
    for (char c : piece) quotes += c == '"';
    if (quotes % 2 != 0) {
      add(line, std::to_string(quotes) +
                    " double quotes, an odd number: a field is not closed, so the directory's "
                    "fields are read wrongly; put each of name, codes and description between "
                    "two quotes");
      continue;
    }
    if (!parsed) {
      if (fms::without_lf(piece).find_first_not_of(" \t") != std::string_view::npos) {
        add(line,
            "no codes field, so the line is left out; write \"NAME\" \"CODES\" \"DESCRIPTION\"");
      }
      continue;
    }
    if (d.name.size() > kMaxNameLength) {
      add(line, "directory name " + quoted(d.name) + " has " + std::to_string(d.name.size()) +
                    " characters, more than 8; shorten it to 8");
    }
    std::vector<std::string_view> codes = split_codes(split_dirline(piece).codes);
    if (codes.size() > kMaxCodes) {
      std::string dropped;
      for (std::size_t i = kMaxCodes; i < codes.size(); ++i)
        dropped += (i > kMaxCodes ? ", " : "") + std::string(codes[i]);
      add(line, std::to_string(codes.size()) + " codes, more than ten: " + dropped +
                    (codes.size() - kMaxCodes > 1 ? " are" : " is") +
                    " not used; give the directory at most ten codes");
    }
    for (const std::string& code : d.codes) {
      if (code.size() == fms::kCodeWidth) continue;
      add(line, "code " + quoted(code) + " has " + std::to_string(code.size()) +
                    " characters: an entry's code field has 3, so no entry can match it; use a "
                    "code of exactly 3 characters");
    }
  }
  return out;
}

}  // namespace qx
