#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillvet/quillvet.h"

namespace qx::vet {
namespace {

// The check done the plain way: every piece read and judged on its own.
std::string piece_by_piece(const std::string& bytes, std::size_t buffer) {
  TextReader reader(buffer);
  reader.open_memory(bytes);
  std::string first(reader.read_piece());
  const std::size_t reference = first.size();
  const bool reference_has_lf = !first.empty() && first.back() == '\n';
  reader.seek(0);
  Output out;
  std::int64_t number = 0;
  for (std::string_view piece = reader.read_piece(); !piece.empty(); piece = reader.read_piece()) {
    ++number;
    if (fms::LineFlags f = fms::check_line(piece, reference)) {
      write_report(out, number, "t.fms", piece, f, reference, reference_has_lf);
    }
  }
  return out.text();
}

std::string checked(const std::string& bytes, std::size_t buffer) {
  TextReader reader(buffer);
  reader.open_memory(bytes);
  Output out;
  check_pieces(reader, "t.fms", out);
  return out.text();
}

// A clean entry line of `width` characters, numbered so that lines differ.
std::string entry(std::size_t width, int i) {
  std::string line = "GAMES12.ZIP       345  01-15-93 Assorted card games";
  line[5] = static_cast<char>('0' + i % 10);
  line.resize(width - 3, ' ');
  return line + "GAM";
}

std::string comment(std::size_t width) {
  std::string line = "* more of the same";
  line.resize(width, ' ');
  return line;
}

// `count` clean lines (an entry line, a comment line now and then).
std::vector<std::string> clean_lines(std::size_t width, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(i % 7 == 3 ? comment(width) : entry(width, i));
  return lines;
}

std::string join(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& l : lines) bytes += l + end;
  return bytes;
}

// What clean_run claims must be what the piece-by-piece check finds: that
// many pieces, each of the reference length and with nothing to report,
// taking exactly the bytes claimed.
// Every start, or with `stride`, the starts of lines of that many bytes;
// both ways where the processor has both.
void expect_claim_holds(const std::string& bytes, std::size_t stride = 1) {
  for (bool wide : {false, fms::wide_compares()}) {
    SCOPED_TRACE(wide ? "wide" : "16 bytes");
    TextReader reader;
    reader.open_memory(bytes);
    std::size_t reference = reader.read_piece().size();
    for (std::size_t at = 0; at < bytes.size(); at += stride) {
      CleanRun run = clean_run(std::string_view(bytes).substr(at), reference, wide);
      if (!run.lines) continue;
      reader.seek(static_cast<std::int64_t>(at));
      for (std::size_t i = 0; i < run.lines; ++i) {
        std::string_view piece = reader.read_piece();
        ASSERT_EQ(piece.size(), reference) << "at " << at << " line " << i;
        ASSERT_EQ(fms::check_line(piece, reference), 0u) << "at " << at << " line " << i;
      }
      ASSERT_EQ(reader.tell(), static_cast<std::int64_t>(at + run.bytes)) << "at " << at;
    }
  }
}

// A clean file of many lines is judged in runs, to its last whole line.
TEST(CleanRun, TakesEveryLineOfACleanFile) {
  for (std::size_t width : {56u, 78u, 159u}) {
    for (std::string end : {"\r\n", "\n"}) {
      SCOPED_TRACE(width);
      std::string bytes = join(clean_lines(width, 300), end);
      for (bool wide : {false, fms::wide_compares()}) {
        CleanRun run = clean_run(bytes, width + 1, wide);
        EXPECT_EQ(run.lines, 300u);
        EXPECT_EQ(run.bytes, bytes.size());
      }
    }
  }
}

TEST(CleanRun, NoRunForShortOrUnendedReferences) {
  std::string short_lines = join(std::vector<std::string>(50, "\\FMS TOP"), "\r\n");
  EXPECT_EQ(clean_run(short_lines, 9, false).lines, 0u);  // 32 characters or fewer
  std::string long_lines = join(std::vector<std::string>(50, comment(170)), "\r\n");
  EXPECT_EQ(clean_run(long_lines, 160, false).lines, 0u);  // the first piece had no LF
}

// Files that are clean but for one line, changed in each of many ways at
// the start, in the middle and at the end: the reports (and the claims)
// match the piece-by-piece check whatever the buffer size.
TEST(CleanRun, CheckMatchesPieceByPieceAroundEveryKindOfFault) {
  std::vector<std::pair<std::string, std::string>> variants;  // what, changed line
  const std::size_t width = 78;
  std::string good = entry(width, 5);
  for (std::size_t col = 0; col < width; ++col) {
    for (char c : {'x', '.', ' ', '-', '\t', '\r', '\x1a', '\x80', '0'}) {
      std::string line = good;
      line[col] = c;
      variants.push_back(
          {"byte " + std::to_string(static_cast<unsigned char>(c)) + " at " + std::to_string(col),
           line});
    }
  }
  variants.push_back({"one shorter", good.substr(1)});
  variants.push_back({"one longer", good + "X"});
  variants.push_back({"161 characters", comment(161)});
  variants.push_back({"200 characters", entry(200, 1)});
  variants.push_back({"LF inside", good.substr(0, 40) + "\n" + good.substr(41)});
  variants.push_back({"no line end kind", good + "\r"});

  std::vector<std::string> lines = clean_lines(width, 130);
  for (const auto& [what, line] : variants) {
    for (std::size_t where : {0u, 64u, 129u}) {
      for (std::string end : {"\r\n", "\n"}) {
        std::vector<std::string> changed = lines;
        changed[where] = line;
        std::string bytes = join(changed, end);
        SCOPED_TRACE(what + " in line " + std::to_string(where) + (end == "\n" ? " LF" : " CR LF"));
        for (std::size_t buffer : {std::size_t{200}, TextReader::kDefaultBuffer}) {
          ASSERT_EQ(checked(bytes, buffer), piece_by_piece(bytes, buffer)) << buffer;
        }
        expect_claim_holds(bytes, 13 * (width + end.size()));
      }
    }
  }
}

TEST(CleanRun, ClaimsHoldAtEveryStartInTrickyFiles) {
  std::vector<std::string> lines = clean_lines(78, 40);
  std::string crlf = join(lines, "\r\n");
  std::vector<std::string> files = {
      crlf,
      join(lines, "\n"),
      crlf.substr(0, crlf.size() - 2),                  // last line without its end
      crlf.substr(0, 900) + "\x1a" + crlf.substr(901),  // 0x1A ends the file
      crlf.substr(0, 1000) + "\r" + crlf.substr(1000),  // a stray CR
      join(std::vector<std::string>(lines.begin(), lines.begin() + 20), "\r\n") +
          join(std::vector<std::string>(lines.begin() + 20, lines.end()), "\n"),  // ends change
      crlf.substr(0, 500) + "\t" + crlf.substr(501),                              // a tab
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    expect_claim_holds(files[i]);
    for (std::size_t buffer : {170u, 4096u}) {
      EXPECT_EQ(checked(files[i], buffer), piece_by_piece(files[i], buffer)) << buffer;
    }
  }
}

}  // namespace
}  // namespace qx::vet
