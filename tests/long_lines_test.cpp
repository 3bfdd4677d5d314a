// quilldex on catalogues of odd shapes that once took time growing with the
// square of their size (a line of megabytes without a line end, lines far
// longer than a piece, lines ended by a CR alone, a file that is not TOP
// with one entry under a long run of continuation lines), each at a size
// where that took more than a minute: the run ends, well within a limit of
// about a hundred times what it takes now (a guard against hangs, not a
// timing), and the list holds what the manual page says such a file lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

// An entry line's text of `width` characters before its code A00.
std::string entry_text(std::size_t i, std::size_t width) {
  char s[64];
  std::snprintf(s, sizeof s, "F%07zu.ZIP  %7zu  03-01-93 x", i, i);
  std::string t = s;
  t.resize(width, ' ');
  return t;
}

// The same as the list shows it: trailing blanks gone.
std::string listed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A piece of 160 characters without a line end.
std::string piece(std::string text) {
  text.resize(160, ' ');
  return text;
}

const std::string kAbout = "  about the next one";

// The lines of the list's one section: after its column headings, up to
// the empty line before the totals.
std::vector<std::string_view> section_lines(const std::string& list) {
  std::vector<std::string_view> lines;
  std::size_t at = list.find("Filename");
  if (at == std::string::npos) return lines;
  at = list.find("\r\n", list.find("\r\n", at) + 2) + 2;  // past the box's last line
  for (;;) {
    const std::size_t end = list.find("\r\n", at);
    if (end == std::string::npos || end == at) return lines;
    lines.emplace_back(list.data() + at, end - at);
    at = end + 2;
  }
}

struct Shape {
  const char* what;
  int limit_seconds;
  std::function<std::string()> fms;                // the one FMS file's bytes
  std::function<std::vector<std::string>()> want;  // the section's lines
};

TEST(LongLines, OddShapesEndAndListWhatTheManualSays) {
  // 12 MB without a line end: a continuation piece above each entry piece.
  constexpr std::size_t kFlatPieces = 75000;
  // 18 lines of 6 400 pieces each, ended by CR LF: the same pieces.
  constexpr std::size_t kLongLines = 18, kPerLine = 6400;
  // 200 000 lines of 80 ended by a CR alone: one piece is two lines.
  constexpr std::size_t kCrLines = 200000;
  // 1 600 000 continuation lines of 80 above one entry.
  constexpr std::size_t kRun = 1600000;
  // n pieces, entries numbered from base on.
  auto alternating = [](std::size_t n, std::size_t base = 0) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k)
      s += k % 2 == 0 ? piece(kAbout) : entry_text(base + k, 157) + "A00";
    return s;
  };
  auto alternating_want = [](std::size_t n) {
    std::vector<std::string> w;
    for (std::size_t k = 1; k < n; k += 2) {
      w.push_back(listed(entry_text(k, 157)));
      w.push_back(kAbout);
    }
    return w;
  };
  const Shape shapes[] = {
      {"no line end", 60, [&] { return alternating(kFlatPieces); },
       [&] { return alternating_want(kFlatPieces); }},
      {"lines far longer than a piece", 75,
       [&] {
         std::string s;
         for (std::size_t l = 0; l < kLongLines; ++l)
           s += alternating(kPerLine, l * kPerLine) + "\r\n";
         return s;
       },
       [&] {
         // Each line's pieces as those of the flat file; an entry's
         // continuation piece at the start of its line is still its own.
         std::vector<std::string> w;
         for (std::size_t l = 0; l < kLongLines; ++l)
           for (std::size_t k = 1; k < kPerLine; k += 2) {
             w.push_back(listed(entry_text(l * kPerLine + k, 157)));
             w.push_back(kAbout);
           }
         return w;
       }},
      {"CR-only line ends", 110,
       [&] {
         std::string s;
         for (std::size_t i = 0; i < kCrLines; ++i) s += entry_text(i, 77) + "A00\r";
         return s;
       },
       [&] {
         // A piece of two lines, listed by the first's name with the second's
         // code, in one line of the list.
         std::vector<std::string> w;
         for (std::size_t i = 0; i < kCrLines; i += 2)
           w.push_back(entry_text(i, 77) + "A00" + listed(entry_text(i + 1, 77)));
         return w;
       }},
      {"one entry under a long run of continuation lines", 450,
       [&] {
         std::string line = " line";
         line.resize(80, ' ');
         line += "\r\n";
         std::string s;
         s.reserve(kRun * line.size() + 100);
         for (std::size_t i = 0; i < kRun; ++i) s += line;
         return s + entry_text(1, 77) + "A00\r\n";
       },
       [&] {
         std::vector<std::string> w{listed(entry_text(1, 77))};
         w.resize(kRun + 1, " line");
         return w;
       }},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    test::ScratchDir dir;
    test::write_file(dir.file("QUILLDEX.CFG"),
                     "CAT0.FMS\r\nDIRS.DEF\r\nMASTER.LST\r\nT\r\nA\r\nN\r\n");
    test::write_file(dir.file("DIRS.DEF"), "\"ALL\" \"A00\" \"All\"\r\n");
    test::write_file(dir.file("CAT0.FMS"), s.fms());
    test::RunOptions opts;
    opts.cwd = dir.path();
    opts.env["TERM"] = "dumb";
    opts.timeout_seconds = s.limit_seconds;
    const test::RunResult r =
        test::run(test::through_emulator({test::build_dir() + "/quilldex"}), opts);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string list = test::read_file(dir.file("MASTER.LST"));
    const std::vector<std::string_view> got = section_lines(list);
    const std::vector<std::string> want = s.want();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i;
  }
}

}  // namespace
}  // namespace qx
