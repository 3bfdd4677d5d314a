// Banner, heading and totals boxes of the master list; header/footer copy.
#include "quilldex/list/list_layout.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "quilldex/fatal_error.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

// Frame characters of code page 437.
constexpr char kV = '\xB3';   // vertical
constexpr char kH = '\xC4';   // horizontal
constexpr char kTL = '\xDA';  // top left
constexpr char kTR = '\xBF';
constexpr char kBL = '\xC0';
constexpr char kBR = '\xD9';
constexpr char kLT = '\xC3';  // left tee
constexpr char kRT = '\xB4';  // right tee
constexpr char kTT = '\xC2';  // top tee
constexpr char kBT = '\xC1';  // bottom tee

constexpr int kInner = 77;  // columns between the two edges of a box

std::string blanks(long n) {
  return std::string(static_cast<std::size_t>(std::max(0L, n)), ' ');
}

// The text, then blanks up to width; wider text stays whole.
std::string left_in(std::string_view s, std::size_t width) {
  std::string r(s);
  if (r.size() < width) r.append(width - r.size(), ' ');
  return r;
}

std::string num_in(std::int64_t v, std::size_t width) {
  return left_in(std::to_string(v), width);
}

// A rule line: the left character, then for each segment its run of
// horizontals and the character that ends it.
std::string rule(char first, std::initializer_list<std::pair<int, char>> segs) {
  std::string r(1, first);
  for (auto [n, end] : segs) {
    r.append(static_cast<std::size_t>(n), kH);
    r += end;
  }
  r += '\n';
  return r;
}

std::string boxed(std::string_view inner) {
  std::string r(1, kV);
  r += inner;
  r += kV;
  r += '\n';
  return r;
}

}  // namespace

std::string updated_text(const ClockTime& t) {
  int hour = t.hour > 12 ? t.hour - 12 : t.hour;
  const char* suffix = t.hour >= 12 ? "pm" : "am";
  char buf[96];
  std::snprintf(buf, sizeof buf, "Last Updated %d/%d/%d at %d:%02d%s", t.month, t.day, t.year, hour,
                t.minute, suffix);
  return buf;
}

std::string banner_text(std::string_view title, const ClockTime& t, std::string_view caption) {
  const long tl = static_cast<long>(title.size());
  const long l1 = (78 - tl) / 2;
  const std::string date = updated_text(t);
  const long d = static_cast<long>(date.size());
  const long l2 = (78 - d) / 2 - 1;

  std::string r = rule(kTL, {{kInner, kTR}});
  r += boxed(blanks(l1) + std::string(title) + blanks(kInner - tl - std::max(0L, l1)));
  const long c = static_cast<long>(caption.size());
  const long lc = std::max(0L, (kInner - c) / 2);
  r += boxed(blanks(lc) + std::string(caption) + blanks(kInner - c - lc));
  r += boxed(blanks(kInner));
  r += boxed(blanks(l2) + date + blanks(kInner - d - std::max(0L, l2)));
  r += rule(kBL, {{kInner, kBR}});
  return r;
}

std::string dir_heading_text(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  std::string r = "\n";
  r += rule(kTL, {{15, kTT}, {61, kTR}});
  // Built by appending: text put in front of a temporary string trips a
  // false -Wrestrict warning of GCC 12 where it inlines the copy.
  std::string names = " ";
  names += left_in(dir.name, 13);
  names += {' ', kV, ' '};
  names += left_in(dir.desc, 59);
  names += ' ';
  r += boxed(names);
  r += rule(kLT, {{15, kBT}, {61, kRT}});
  r += boxed("  Number of files: " + num_in(files, 4) + blanks(26) +
             "Number of bytes: " + num_in(bytes, 9) + "  ");
  r += rule(kLT, {{12, kTT}, {8, kTT}, {8, kTT}, {46, kRT}});
  r += boxed(std::string(" Filename   ") + kV + "  Size  " + kV + "  Date  " + kV +
             "  Description" + blanks(33));
  r += rule(kBL, {{12, kBT}, {8, kBT}, {8, kBT}, {46, kBR}});
  return r;
}

std::string totals_text(std::int64_t files, std::int64_t bytes) {
  std::string r = "\n";
  r += rule(kTL, {{kInner, kTR}});
  r += boxed(blanks(7) + "Total number of files in all directories:  " + num_in(files, 5) +
             blanks(22));
  r += boxed(blanks(7) + "Total number of bytes in all directories:  " + num_in(bytes, 10) +
             blanks(17));
  r += rule(kBL, {{kInner, kBR}});
  return r;
}

void append_text_file(std::string_view path, std::string_view label, StatusPanel& status,
                      const std::function<void(std::string_view)>& take) {
  status.adding_file(label);

  TextReader in(16 * 1024);
  if (!in.open(path, FileKind::kRegular)) fail("Unable to open file", std::string(path));
  // The copy ends where the file ended when it was opened: a header or
  // footer that grows while it is read (something else appending to it)
  // would otherwise keep the copy going.
  const std::int64_t end = in.size();
  while (in.tell() < end) {
    std::string_view piece = in.read_piece();
    if (piece.empty()) break;
    take(piece);
  }
  if (in.error() != 0) {
    errno = in.error();
    fail("Unable to read file", std::string(path));
  }
  in.close();
}

}  // namespace qx
