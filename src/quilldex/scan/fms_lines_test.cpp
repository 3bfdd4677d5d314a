// Walking up an FMS file piece by piece: from every piece that a read from
// the text's start gives, the step up lands on the piece before it, for
// lines of every length, CRs anywhere and no line ends at all; and it gives
// up, rather than read on, where the start of a line lies too far back.
#include "quilldex/scan/fms_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quilldex/scan/chain.h"
#include "support/support.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

// The bytes as an FMS file opened as the chain's resolution opens it.
struct Held {
  test::ScratchDir dir;
  FmsFile f;
  explicit Held(const std::string& bytes) {
    f.path = dir.file("F.FMS");
    test::write_file(f.path, bytes);
    open_fms_file(f);
  }
};

// Where each piece of a read from the text's start begins.
std::vector<std::int64_t> piece_starts(const std::string& bytes) {
  TextReader in(64);
  in.open_memory(bytes);
  std::vector<std::int64_t> starts;
  for (;;) {
    const std::int64_t at = in.tell();
    if (in.read_piece().empty()) return starts;
    starts.push_back(at);
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A line of n characters: letters, a blank first so that it could be a
// continuation line.
std::string chars(std::size_t n, char first = ' ') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += i == 0 ? first : static_cast<char>('a' + i % 26);
  return s;
}

TEST(FmsLines, StepUpLandsOnThePieceBefore) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string crs_inside;  // 400 characters, a CR after every 37th
  for (const char c : chars(400)) {
    crs_inside += c;
    if (crs_inside.size() % 38 == 37) crs_inside += '\r';
  }
  const Case cases[] = {
      {"lines of 80 with CR LF", repeat(chars(78) + "\r\n", 20)},
      {"after a byte-order mark", "\xEF\xBB\xBF" + repeat(chars(40) + "\r\n", 5)},
      {"one piece each: 159 characters and the LF", repeat(chars(159) + "\r\n", 4)},
      {"160 characters: the LF a piece of its own", repeat(chars(160) + "\r\n", 4)},
      {"161, 319, 320, 321 characters",
       chars(161) + "\r\n" + chars(319) + "\r\n" + chars(320) + "\n" + chars(321) + "\r\n"},
      {"empty lines", "\r\n\n" + chars(10) + "\r\n\r\n\r\r\n\n"},
      {"CRs among the characters", repeat(crs_inside + "\r\n", 3)},
      {"CRs before and after a piece's end", chars(160) + std::string(300, '\r') + chars(200)},
      {"CR-only line ends", repeat(chars(80) + "\r", 40)},
      {"no line end at all", repeat(chars(160, 'F'), 24)},
      {"the last line without its line end", repeat(chars(70) + "\r\n", 3) + chars(500)},
      {"a line of 60 000 characters", chars(78) + "\r\n" + chars(60000) + "\r\n" + chars(78)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Held h(c.bytes);
    FmsLines in(h.f);
    const std::vector<std::int64_t> starts = piece_starts(c.bytes);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(in.piece_above(starts[0]), -1);
    // Upward from the last piece, as the list walks, and each on its own
    // from a window elsewhere.
    for (std::size_t k = starts.size() - 1; k >= 1; --k)
      ASSERT_EQ(in.piece_above(starts[k]), starts[k - 1]) << "piece " << k;
    for (std::size_t k = 1; k < starts.size(); ++k) {
      FmsLines fresh(h.f);
      fresh.fetch(starts[k], starts[k] + 1);
      ASSERT_EQ(fresh.piece_above(starts[k]), starts[k - 1]) << "piece " << k;
    }
  }
}

// The start of the line above, or a run of CRs, further back than the walk
// looks: no piece, however the window stood; the pieces inside the long
// line are still found, a piece's length back.
TEST(FmsLines, StepUpLooksBackNoFurtherThanItsBound) {
  const auto far = static_cast<std::size_t>(FmsLines::kLookBack);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a line longer than the look-back",
       chars(78) + "\r\n" + chars(far + 10) + "\r\n" + chars(78)},
      {"no line end at all", chars(3 * far, 'F')},
      {"a run of CRs", chars(160) + std::string(far + 10, '\r') + chars(160) + chars(78)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Held h(c.bytes);
    FmsLines in(h.f);
    const std::vector<std::int64_t> starts = piece_starts(c.bytes);
    for (std::size_t k = 1; k < starts.size(); ++k) {
      const std::int64_t got = in.piece_above(starts[k]);
      // Found where the start it needs lies within the bound; else none.
      if (got >= 0)
        ASSERT_EQ(got, starts[k - 1]) << "piece " << k;
      else
        ASSERT_GT(starts[k] - FmsLines::kLookBack, 0) << "piece " << k;
    }
  }
  // What is found and what is not, exactly.
  Held line(chars(78) + "\r\n" + chars(far + 10) + "\r\n" + chars(78));
  FmsLines in(line.f);
  const std::int64_t last = line.f.map->size() - 78;
  EXPECT_EQ(in.piece_above(last), -1);      // the long line's start is too far back
  EXPECT_EQ(in.piece_above(80 + 160), 80);  // its second piece: its first
  Held none(chars(3 * far, 'F'));
  FmsLines flat(none.f);
  EXPECT_EQ(flat.piece_above(1000 * 160), 999 * 160);
  Held cr(chars(160) + std::string(far + 10, '\r') + chars(160) + chars(78));
  FmsLines run(cr.f);
  EXPECT_EQ(run.piece_above(160), 0);
  EXPECT_EQ(run.piece_above(160 + static_cast<std::int64_t>(far) + 10 + 160), -1);
}

}  // namespace
}  // namespace qx
