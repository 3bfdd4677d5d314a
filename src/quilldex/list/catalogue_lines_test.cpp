// Reading an entry's catalogue lines, trimming them and the line buffer.
#include "quilldex/list/catalogue_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "quilldex/fatal_error.h"
#include "quilldex/list/read_ahead.h"
#include "screen/screen.h"
#include "support/support.h"
#include "textfile/block_reader.h"

namespace qx {
namespace {

constexpr std::size_t kL = 40;  // characters of every line before CR LF
constexpr int kReclen = kL + 2;

// One catalogue line: the text blank-padded to kL - 3, the code, CR LF.
std::string line(std::string text, std::string code = "GAM") {
  text.resize(kL - 3, ' ');
  return text + code + "\r\n";
}

// A catalogue made of lines; offset_of(k) is where line k starts.
struct Catalogue {
  std::vector<std::string> lines;
  std::string bytes() const {
    std::string r;
    for (const auto& l : lines) r += l;
    return r;
  }
  std::int64_t offset_of(std::size_t k) const { return static_cast<std::int64_t>(k) * kReclen; }
};

// A line as read, trimmed into an output line.
std::string trimmed(std::string_view piece) {
  std::string t;
  append_output_line(t, piece);
  return t;
}

// The trimmed lines of the entry at line k, as walk_entry_lines gives them.
std::vector<std::string> walk(const Catalogue& c, std::size_t k, bool top) {
  std::string bytes = c.bytes();
  BlockReader in;
  in.open_memory(bytes);
  std::vector<std::string> got;
  bool first = true;
  walk_entry_lines(in, c.offset_of(k), top, kReclen, [&](std::string_view l, bool entry) {
    EXPECT_EQ(entry, first) << "only the first line is the entry line";
    first = false;
    std::string t = trimmed(l);
    t.pop_back();  // the LF every trimmed line ends in
    got.push_back(t);
  });
  return got;
}

using Lines = std::vector<std::string>;

TEST(TrimCatalogueLine, Rule) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"GAMES.ZIP      345  01-15-93 Card games   GAM\n",
       "GAMES.ZIP      345  01-15-93 Card games\n"},
      {"NODESC.ZIP     100  01-15-93              GAM\n", "NODESC.ZIP     100  01-15-93\n"},
      {"                                        GAM\n", "\n"},  // blanks only: an empty line
      {"  tab stays\t   GAM\n", "  tab stays\t\n"},             // only blanks are dropped
      {"abc\n", "\n"},                                          // four characters: nothing left
      {"ab\n", "\n"},  // fewer than four (a damaged file): an empty line
      {"", "\n"},
      {"last line no LF GAM", "last line no LF\n"},  // always the last four, LF or not
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed(c.in), c.want) << c.in;
}

// Every length of text and of the blanks after it, across the blocks in
// which the blanks are found: the text, blanks inside it and a tab at its
// end included, stays whole; every blank after it goes.
TEST(TrimCatalogueLine, EveryRunOfTrailingBlanks) {
  for (std::size_t text = 0; text <= 40; ++text) {
    std::string t;
    for (std::size_t i = 0; i < text; ++i) t += i % 5 == 2 ? ' ' : static_cast<char>('a' + i % 26);
    if (text > 0) t.back() = text % 3 == 0 ? '\t' : 'z';
    for (std::size_t blanks = 0; blanks <= 40; ++blanks) {
      std::string in = t + std::string(blanks, ' ') + "GAM\n";
      EXPECT_EQ(trimmed(in), t + "\n") << text << " characters, " << blanks << " blanks";
    }
  }
}

TEST(WalkEntryLines, TopFileReadsDownToTheFirstNonBlankLine) {
  Catalogue c{{
      line("\\FMS TOP"),                        // 0
      line("  belongs to no entry"),            // 1
      line("ALPHA.ZIP   10  01-01-93 First"),   // 2
      line("  alpha one"),                      // 3
      line("  Uploaded by Sysop 01-02-93"),     // 4: upload line, skipped
      line("  alpha two"),                      // 5
      line("                      "),           // 6: blank continuation, empty line
      line("BETA.ZIP    20  02-01-93 Second"),  // 7
      line("  beta one"),                       // 8
      line("* comment ends the run"),           // 9
      line("  not beta's"),                     // 10
      line("GAMMA.ZIP   30  03-01-93 Third"),   // 11
      line(" Uploaded is no upload line"),      // 12: single blank: copied
      line("  gamma to the end"),               // 13
  }};
  EXPECT_EQ(walk(c, 2, true),
            (Lines{"ALPHA.ZIP   10  01-01-93 First", "  alpha one", "  alpha two", ""}));
  EXPECT_EQ(walk(c, 7, true), (Lines{"BETA.ZIP    20  02-01-93 Second", "  beta one"}));
  EXPECT_EQ(walk(c, 11, true), (Lines{"GAMMA.ZIP   30  03-01-93 Third",
                                      " Uploaded is no upload line", "  gamma to the end"}));
}

TEST(WalkEntryLines, OtherFileReadsUpwardNearestFirst) {
  Catalogue c{{
      line("\\FMS CH(NEXT.FMS)"),                // 0
      line("  alpha two"),                       // 1
      line("  Uploaded by Sysop 01-02-93"),      // 2: upload line between two
      line("  alpha one"),                       // 3
      line("ALPHA.ZIP   10  01-01-93 First"),    // 4
      line("BETA.ZIP    20  02-01-93 Second"),   // 5: right under an entry: none
      line("  gamma three"),                     // 6
      line("\tgamma tab"),                       // 7: a tab is not a blank
      line("  gamma one"),                       // 8
      line("GAMMA.ZIP   30  03-01-93 Third"),    // 9
      line("* comment"),                         // 10
      line("  delta one"),                       // 11
      line("DELTA.ZIP   40  04-01-93 Fourth"),   // 12
      line("  below the last entry: no one's"),  // 13
  }};
  EXPECT_EQ(walk(c, 4, false),
            (Lines{"ALPHA.ZIP   10  01-01-93 First", "  alpha one", "  alpha two"}));
  EXPECT_EQ(walk(c, 5, false), (Lines{"BETA.ZIP    20  02-01-93 Second"}));
  EXPECT_EQ(walk(c, 9, false), (Lines{"GAMMA.ZIP   30  03-01-93 Third", "  gamma one"}));
  EXPECT_EQ(walk(c, 12, false), (Lines{"DELTA.ZIP   40  04-01-93 Fourth", "  delta one"}));
}

TEST(WalkEntryLines, UpwardWalkStopsAtTheStartOfTheFile) {
  Catalogue c{{
      line("  second above"),                  // 0: no header: the walk reaches offset 0
      line("  first above"),                   // 1
      line("ALPHA.ZIP   10  01-01-93 First"),  // 2
  }};
  EXPECT_EQ(walk(c, 2, false),
            (Lines{"ALPHA.ZIP   10  01-01-93 First", "  first above", "  second above"}));
  Catalogue first{{line("ALPHA.ZIP   10  01-01-93 On line 0"), line("  below")}};
  EXPECT_EQ(walk(first, 0, false), (Lines{"ALPHA.ZIP   10  01-01-93 On line 0"}));
}

TEST(WalkEntryLines, WrongTopFlagTakesTheLinesOfTheEntryAbove) {
  // Continuation lines below their entries, but no TOP in the header.
  Catalogue c{{
      line("\\FMS"),
      line("ALPHA.ZIP   10  01-01-93 First"),
      line("  alpha one"),
      line("  alpha two"),
      line("BETA.ZIP    20  02-01-93 Second"),
  }};
  EXPECT_EQ(walk(c, 4, false),
            (Lines{"BETA.ZIP    20  02-01-93 Second", "  alpha two", "  alpha one"}));
}

TEST(WalkEntryLines, ShrunkenFileEndsQuietly) {
  Catalogue c{{line("\\FMS TOP"), line("ALPHA.ZIP   10  01-01-93 First"), line("  alpha one")}};
  EXPECT_EQ(walk(c, 3, true), Lines{});  // exactly at the end
  EXPECT_EQ(walk(c, 9, true), Lines{});  // far past it
  EXPECT_EQ(walk(c, 9, false), Lines{});
  // A file cut after the entry line: the entry line alone.
  Catalogue cut{{line("\\FMS TOP"), line("ALPHA.ZIP   10  01-01-93 First")}};
  EXPECT_EQ(walk(cut, 1, true), (Lines{"ALPHA.ZIP   10  01-01-93 First"}));
}

TEST(WalkEntryLines, LineTwiceTheRecordLengthCannotLoop) {
  // A file of another chain's line length: stepping back 2 x reclen from the
  // end of a line that long would land on its own start again. The walk
  // goes on from the line's start, to the line above, and ends.
  std::string longline = "  " + std::string(2 * kReclen - 4, 'x') + "\r\n";
  ASSERT_EQ(longline.size(), static_cast<std::size_t>(2 * kReclen));
  Catalogue c{{line("  pad"), longline}};
  // The entry at offset kReclen is the long line itself.
  std::string bytes = c.bytes();
  BlockReader in;
  in.open_memory(bytes);
  int n = 0;
  auto count = [&](std::string_view, bool) {
    if (++n > 10) throw std::runtime_error("the walk does not end");
  };
  EXPECT_NO_THROW(walk_entry_lines(in, kReclen, false, kReclen, count));
  EXPECT_EQ(n, 2);
  // reclen 0 (an empty first file) cannot loop either.
  BlockReader in2;
  in2.open_memory(bytes);
  n = 0;
  EXPECT_NO_THROW(walk_entry_lines(in2, 0, false, 0, count));
  EXPECT_EQ(n, 1);
}

TEST(WalkEntryLines, ShortEntryLineStillFindsTheLinesAboveIt) {
  // A last line without its line end, and one cut inside (a file that
  // shrank while the list was written): the walk upward starts from the
  // line's start, so it finds the line directly above and never a piece of
  // the middle of a line.
  Catalogue c{{line("ALPHA.ZIP   10  01-01-93 First"), line("  beta two"), line("  beta one")}};
  std::string whole = c.bytes() + line("BETA.ZIP    20  02-01-93 Second");
  for (std::size_t cut : {2u, 20u}) {
    std::string bytes = whole.substr(0, whole.size() - cut);
    BlockReader in;
    in.open_memory(bytes);
    Lines got;
    walk_entry_lines(in, 3 * kReclen, false, kReclen, [&](std::string_view l, bool) {
      std::string t = trimmed(l);
      t.pop_back();
      got.push_back(t);
    });
    ASSERT_EQ(got.size(), 3u) << cut;
    EXPECT_EQ(got[1], "  beta one");
    EXPECT_EQ(got[2], "  beta two");
  }
  // As found by fuzzing: lines of 4 characters (reclen 6), the file cut
  // between the CR and the LF of its last line.
  const char found[] = "  \x7fS\r\n\0\x7f\0\0\r";
  std::string bytes(found, sizeof found - 1);
  BlockReader in;
  in.open_memory(bytes);
  std::vector<std::string> raw;
  walk_entry_lines(in, 6, false, 6, [&](std::string_view l, bool) { raw.emplace_back(l); });
  EXPECT_EQ(raw, (std::vector<std::string>{std::string("\0\x7f\0\0", 4), "  \x7fS\n"}));
}

TEST(LineBuffer, QueuedLinesWaitForTheBudgetAndKeepTheirOrder) {
  test::ScratchDir dir;
  Screen screen;
  StatusPanel status(screen, Panel{});
  TextWriter out;
  out.attach(test::create_for_writing(dir.file("L")));
  ASSERT_TRUE(out.is_open());
  LineBuffer b(10);
  queue_output_line("abc\n", true, b, out, status);
  queue_output_line("de\n", false, b, out, status);
  EXPECT_EQ(b.text, "abc\nde\n");  // 7 bytes of 10: held
  queue_output_line("fgh\n", false, b, out, status);
  EXPECT_TRUE(b.text.empty());  // past the budget: written out
  queue_output_line("i\n", false, b, out, status);
  EXPECT_EQ(b.text, "i\n");
  flush_onodes(out, b);
  EXPECT_TRUE(b.text.empty());
  LineBuffer one(1);  // a budget of one byte writes every line at once
  queue_output_line("j\n", false, one, out, status);
  EXPECT_TRUE(one.text.empty());
  // Within a large budget the lines pass on to the writer a staging block
  // at a time, still counted toward the budget.
  const std::string line(99, 'x');
  LineBuffer big(1u << 20);
  std::size_t queued = 0;
  while (queued + 100 < LineBuffer::kStaging) {
    queue_output_line(line + "\n", false, big, out, status);
    queued += 100;
  }
  EXPECT_EQ(big.text.size(), queued);
  queue_output_line(line + "\n", false, big, out, status);
  EXPECT_TRUE(big.text.empty());
  EXPECT_EQ(big.held, queued + 100);
  flush_onodes(out, big);
  EXPECT_EQ(big.held, 0u);
  ASSERT_TRUE(out.close());
  std::string want = "abc\r\nde\r\nfgh\r\ni\r\nj\r\n";
  for (std::size_t k = 0; k <= queued; k += 100) want += line + "\r\n";
  EXPECT_EQ(test::read_file(dir.file("L")), want);
}

// Entries copied as the list copies them, through the files kept open and
// read in the order of the files on the list's thread: two FMS files, one
// TOP, one not.
struct CopyTest : ::testing::Test {
  test::ScratchDir dir;
  FmsChain tab;
  Screen screen;
  StatusPanel status{screen, white_on_cyan()};

  static Panel white_on_cyan() {
    Panel p;
    p.fg = kWhite;
    p.bg = kCyan;
    return p;
  }

  void SetUp() override {
    Catalogue top{{
        line("\\FMS TOP CH(" + dir.file("B.FMS") + ")"),
        line("ALPHA.ZIP   10  01-01-93 First"),
        line("  alpha one"),
        line("  Uploaded by Sysop"),
        line("  alpha two"),
        line("BETA.ZIP    20  02-01-93 Second"),
    }};
    Catalogue up{{
        line("\\FMS"),
        line("  gamma two"),
        line("  gamma one"),
        line("GAMMA.ZIP   30  03-01-93 Third"),
    }};
    test::write_file(dir.file("A.FMS"), top.bytes());
    test::write_file(dir.file("B.FMS"), up.bytes());
    tab = {{dir.file("A.FMS"), true}, {dir.file("B.FMS"), false}};
  }
  static FileRecord rec(std::int16_t index, std::size_t k) {
    FileRecord r;
    r.fmsindex = index;
    r.lineoffset = static_cast<std::int32_t>(k * kReclen);
    return r;
  }
  // The list text of the entries copied in turn with a line budget.
  std::string list_of(const std::vector<FileRecord>& recs, std::size_t budget) {
    std::string path = dir.file("LIST" + std::to_string(budget));
    TextWriter out;
    out.attach(test::create_for_writing(path));
    EXPECT_TRUE(out.is_open());
    out.write("[start]\n");
    LineBuffer b(budget);
    CatalogueFiles files(tab, kReclen);
    ReadAhead ahead(files, 0);
    std::vector<EntryPlace> places;
    for (const FileRecord& r : recs) places.push_back({r.lineoffset, r.fmsindex});
    ahead.queue(places);
    ahead.for_each(
        [](std::size_t, EntryPlace) {},
        [&](std::string_view line, bool entry) { queue_output_line(line, entry, b, out, status); });
    flush_onodes(out, b);
    EXPECT_TRUE(out.close());
    return test::read_file(path);
  }
};

TEST_F(CopyTest, FlushesAnywhereGiveTheSameList) {
  const std::vector<FileRecord> recs = {rec(1, 3), rec(0, 1), rec(0, 5), rec(1, 3)};
  const std::string want =
      "[start]\r\n"
      "GAMMA.ZIP   30  03-01-93 Third\r\n  gamma one\r\n  gamma two\r\n"
      "ALPHA.ZIP   10  01-01-93 First\r\n  alpha one\r\n  alpha two\r\n"
      "BETA.ZIP    20  02-01-93 Second\r\n"
      "GAMMA.ZIP   30  03-01-93 Third\r\n  gamma one\r\n  gamma two\r\n";
  EXPECT_EQ(list_of(recs, kDefaultLineBudget), want);
  for (std::size_t budget : {0u, 1u, 5u, 31u, 32u, 40u, 100u}) {
    EXPECT_EQ(list_of(recs, budget), want) << "budget " << budget;
  }
}

TEST_F(CopyTest, OnlyAFlushAfterTheEntryLineClearsTheStatusLine) {
  Screen& s = screen;
  auto scale_shown = [&] { return s.cell(3 + 11, 10).ch == '0'; };
  auto copy_with = [&](std::size_t budget) {
    s.reset();
    s.set_window(3, 10, 76, 15);
    s.goto_xy(12, 1);
    s.put_text("0   .    .    .    .    50");
    list_of({rec(0, 1)}, budget);
    return scale_shown();
  };
  EXPECT_TRUE(copy_with(kDefaultLineBudget));  // no flush at all
  EXPECT_FALSE(copy_with(1));                  // the entry line's flush clears it
  // "ALPHA.ZIP   10  01-01-93 First\n" is 31 bytes: the first flush comes
  // after a continuation line and leaves the scale alone.
  EXPECT_TRUE(copy_with(32));
  EXPECT_EQ(s.cell(3, 10).attr, 7);
}

TEST_F(CopyTest, MissingFmsFileIsFatal) {
  tab[1].path = dir.file("GONE.FMS");
  try {
    list_of({rec(1, 3)}, kDefaultLineBudget);
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to open FMS file");
    EXPECT_EQ(e.argument, dir.file("GONE.FMS"));
  }
}

}  // namespace
}  // namespace qx
