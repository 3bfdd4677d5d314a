// The catalogue scan: line selection, the fields of a record, the exact
// bytes of the temporary files, flushing and the totals.
#include "quilldex/scan/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "quilldex/fatal_error.h"
#include "quilldex/scan/tempfile.h"
#include "support/workdir.h"
#include "textfile/words.h"

namespace qx {
namespace {

using test::fms_file;
using test::scan;

using scan_detail::entry_number;
using scan_detail::fill_record;
using scan_detail::Selector;

// An FMS line of 56 characters and CR LF: name field from offset 0, size
// right-aligned to offset 20, date from 23, description from 32, the code in
// the last three columns.
std::string entry(std::string name, std::string size, std::string date, std::string desc,
                  std::string code) {
  // A blank line of fixed width, so the fields below land at known columns whatever is left empty.
  // With its CR LF the line takes 58 bytes, and the record offsets expected further down are
  // multiples of that.
  std::string l(56, ' ');
  l.replace(0, name.size(), name);
  // The size ends at offset 20 whatever its width: "345" starts at 21 - 3 = 18.
  l.replace(21 - size.size(), size.size(), size);
  l.replace(23, date.size(), date);
  l.replace(32, desc.size(), desc);
  // Written last, so a long description cannot cover the code. It must be exactly three
  // characters, or the line would no longer be 56 wide and the offsets after it would shift.
  l.replace(53, 3, code);
  return l + "\r\n";
}
std::string other(std::string text) {
  // Pads a short text and cuts a long one, so these lines also take 58 bytes and can be counted
  // together with those of entry() when an offset is worked out.
  text.resize(56, ' ');
  return text + "\r\n";
}

// The low n bytes of v, lowest first, whatever the byte order of the machine: le(345, 2) gives
// 0x59 0x01, as 345 is 0x159.
std::string le(std::uint32_t v, int n) {
  std::string b;
  for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}
// The 29 bytes of one record, built by hand.
std::string rec(std::string name, std::uint32_t size, std::uint32_t date, std::uint32_t offset,
                std::uint16_t index) {
  // Up to 12 characters of name, then zero bytes up to 13, so a terminator is there even after a
  // full-length name.
  name.resize(13, '\0');
  // 13 + 4 + 4 + 4 + 2 + 2 = 29 bytes. The two zero bytes stand between the line's offset in its
  // file and the file's position in the chain.
  return name + le(size, 4) + le(date, 4) + le(offset, 4) + std::string(2, '\0') + le(index, 2);
}
// The whole expected content of a temporary file: a two-byte record count, then the records back
// to back. No records gives two zero bytes, not an empty file.
std::string tempfile(const std::vector<std::string>& recs) {
  std::string b = le(static_cast<std::uint32_t>(recs.size()), 2);
  for (const std::string& r : recs) b += r;
  return b;
}

CodeList code_list(std::vector<std::string> codes) {
  CodeList out;
  for (auto& c : codes) out.push_back(Code{c});
  return out;
}

// Leading blanks and one sign are accepted, and reading stops at the first character that is not a
// digit. Text without a leading number gives 0 instead of an error, which the entry number, size
// and date all build on.
TEST(DecimalValue, Table) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"345", 345}, {"  -12x", -12}, {"+7", 7}, {"abc", 0}, {"", 0}, {"0093", 93}, {"-", 0},
  };
  for (auto& [text, want] : cases) EXPECT_EQ(decimal_value(text), want) << text;
}

TEST(EntryNumber, WordAtOrAfterOffset33) {
  // The "=" counts towards the 32, so the first character of each tail stands at offset 32 and the
  // search starts at its second. That is why "17 starts before 33" gives 7: the 1 is outside.
  // Values keep their low 16 bits as a signed number: 65541 - 65536 = 5, and 32768 becomes -32768.
  const std::string head = "=NEWS.TXT         880  02-01-93 ";  // 32 characters
  ASSERT_EQ(head.size(), 32u);
  const std::pair<std::string, std::int16_t> cases[] = {
      {" 7 Club news   DOC\n", 7},
      {"    -3 x\n", -3},
      {" +5\n", 5},
      {" 65541 wraps\n", 5},
      {" 32768\n", -32768},
      {" abc\n", 0},
      {" 12abc\n", 12},
      {"17 starts before 33\n", 7},
      {" \n", 0},
      {"", 0},
  };
  for (auto& [tail, want] : cases) EXPECT_EQ(entry_number(head + tail), want) << tail;
  // The line ends before offset 33, so there is no word to read and the number is 0.
  EXPECT_EQ(entry_number("=SHORT  1 01-01-93 GAM\n"), 0);
}

TEST(FillRecord, NameSizeAndDate) {
  struct Case {
    std::string body;
    std::string name;
    std::int32_t size, date;
  };
  // A date that is not three pairs of digits goes through the general rule: the joined words
  // divided by 100, plus 10000 times the same text with its first four characters zeroed. For
  // 01-15-1993 that is 1151993 / 100 = 11519 and 1993, so 19930000 + 11519 = 19941519. For 1-2-3
  // it is 123 / 100 = 1, with nothing left after four characters, so 1.
  const Case cases[] = {
      {"GAMES12.ZIP       345  01-15-93 Assorted", "GAMES12.ZIP", 345, 930115},
      {"README             10  01-01-00 readme", "README", 10, 101},
      {"ABCDEFGH.ZIP       20  05-05-95 12 x", "ABCDEFGH.ZIP", 20, 950505},
      {"A.B.C               5  12-31-99", "A.B", 5, 991231},
      {".TXT                5  01-01-93", "TXT", 5, 930101},
      {"ABCDEFGHIJKLM       1  01-01-93", "ABCDEFGHIJKL", 1, 930101},
      {"..  ..              0  01-01-93", "", 0, 930101},
      {"X             2147483648  01-01-93", "X", INT32_MIN, 930101},
      {"X                   1  1-2-3", "X", 1, 1},
      {"X                   1  01-15-1993", "X", 1, 19941519},
      {"X                   1  01 15-93", "X", 1, 930115},
      // Two characters each but not two digits: the general rule.
      {"X                   1  1a-15-93", "X", 1, 930000},
      {"X                   1  +1-15-93", "X", 1, 930115},
      {"X                   1  01-15-9\t", "X", 1, 90011},
      {"AB", "AB", 0, 0},
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    FileRecord r;
    // Filled with junk first, so that a byte fill_record leaves unwritten shows up in the name or
    // in the terminator checked below.
    r.filename.fill('?');
    fill_record(c.body, r);
    EXPECT_EQ(r.name(), c.name);
    EXPECT_EQ(r.filename[12], '\0');
    EXPECT_EQ(r.filesize, c.size);
    EXPECT_EQ(r.filedate, c.date);
  }
}

// Both separators count and the later one wins, whichever kind it is. A path that ends in a
// separator gives an empty name, which makes the selector skip no entries. Only a-z change case,
// so the byte 0xE4 stays as it is.
TEST(ListBaseName, AfterTheLastSeparatorUpperCasedBeforeTheFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\BBS\\MASTER.TXT", "MASTER"},
      {"/srv/bbs/master.txt", "MASTER"},
      {"a/b\\list.v2.txt", "LIST"},
      {"a\\b/c.d", "C"},
      {"NODOT", "NODOT"},
      {"C:\\BBS\\", ""},
      {"", ""},
      {"\xE4x.txt", "\xE4X"},
  };
  for (auto& [path, want] : cases) EXPECT_EQ(list_base_name(path), want) << path;
}

TEST(Selector, Table) {
  struct Case {
    std::string line;
    std::int16_t lo, hi;
    bool taken;
    std::string body, code;
  };
  // The 7 stands at offset 33 counted with the "=". Selector::select reads the number from the
  // whole line, while the body it returns has the "=" removed, hence substr(1) in the expected
  // values.
  const std::string num7 = "=NEWS.TXT         880  02-01-93  7 Club news";
  // The list's base name is a case-sensitive prefix test: MASTER also drops MASTERS.ZIP but keeps
  // master.zip and MASTE.ZIP. It applies to ordinary entries only, so "=MASTER.ZIP" is taken;
  // having no number it counts as 0, and a range starting at 1 drops it. Ordinary entries need a
  // range that starts at 0.
  const Case cases[] = {
      {"GAMES.ZIP  1  01-01-93 xGAM\n", 0, 32767, true, "GAMES.ZIP  1  01-01-93 x", "GAM"},
      {" continuation GAM\n", 0, 32767, false, "", ""},
      {"\\comment GAM\n", 0, 32767, false, "", ""},
      {"*comment GAM\n", 0, 32767, false, "", ""},
      {"MASTER.ZIP GAM\n", 0, 32767, false, "", ""},
      {"MASTERS.ZIP GAM\n", 0, 32767, false, "", ""},
      {"master.zip GAM\n", 0, 32767, true, "master.zip ", "GAM"},
      {"MASTE.ZIP GAM\n", 0, 32767, true, "MASTE.ZIP ", "GAM"},
      {"ORDINARY GAM\n", 1, 32767, false, "", ""},
      {num7 + "DOC\n", 0, 32767, true, num7.substr(1), "DOC"},
      {num7 + "DOC\n", 5, 9, true, num7.substr(1), "DOC"},
      {num7 + "DOC\n", 8, 9, false, "", ""},
      {num7 + "DOC\n", 0, 6, false, "", ""},
      {"=MASTER.ZIP GAM\n", 0, 32767, true, "MASTER.ZIP ", "GAM"},
      {"=MASTER.ZIP GAM\n", 1, 32767, false, "", ""},
      // Lines too short for a code, and a last line without its LF.
      {"AB\n", 0, 32767, false, "", ""},
      {"=AB\n", 0, 32767, false, "", ""},
      {"XGAM", 0, 32767, true, "X", "GAM"},
      {"GAM\n", 0, 32767, true, "", "GAM"},
      {"", 0, 32767, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Selector sel{"MASTER", c.lo, c.hi};
    std::string_view body, code;
    ASSERT_EQ(sel.select(c.line, body, code), c.taken);
    // For a line that is not taken, body and code carry no promised value; entry_parts may already
    // have set them before the range or name test said no.
    if (!c.taken) continue;
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(code, c.code);
  }
  // An empty list base name leaves every ordinary line to the other rules.
  Selector none{"", 0, 32767};
  std::string_view body, code;
  EXPECT_TRUE(none.select("ANY.ZIP GAM\n", body, code));
}

// Members are built in the order they are declared, so w must stay above p, which refers to its
// panel. "***" is among the codes because it gets a temporary file like the others, although
// CodeIndex never maps a line to it.
struct ScanTest : ::testing::Test {
  test::InScratchDir wd;
  test::StatusWindow w;
  const Panel& p = w.panel();
  CodeList codes = code_list({"GAM", "DOC", "UTL", "***"});

  void SetUp() override {
    // The order of these lines matters: line n, counted from 0, starts at n * 58, and the tests
    // state offsets that way. Adding or moving a line means recomputing them. The entries coded
    // "***", "ZZZ" and "gam" find no bucket, since codes are compared byte for byte.
    test::write_file(wd.file("A.FMS"),
                     entry("GAMES12.ZIP", "345", "01-15-93", "Assorted card games", "GAM") +
                         other("  for two to four players") +
                         entry("MASTER.ZIP", "100", "02-01-93", "the list", "GAM") +
                         entry("MASTERS.ZIP", "101", "02-01-93", "", "GAM") +
                         entry("master.zip", "102", "02-02-93", "", "GAM") +
                         entry("=MASTER.ZIP", "200", "03-01-93", " 7 numbered", "GAM") +
                         entry("README", "10", "01-01-00", "no extension", "DOC") +
                         entry("=ABCDEFGH.ZIP", "20", "05-05-95", " 12 eight", "DOC") +
                         entry("STAR.ZIP", "1", "01-01-93", "", "***") +
                         entry("UNK.ZIP", "1", "01-01-93", "", "ZZZ") +
                         other("* comment                                            GAM") +
                         other("\\ no header here                                     GAM") +
                         entry("=NODIGIT.ZIP", "5", "01-01-93", " abc", "GAM") +
                         entry("lower.gam", "7", "12-31-99", "", "gam"));
    // The header line comes first, so UTIL.ZIP starts at offset 58, and as the second file of the
    // chain its records carry index 1.
    test::write_file(wd.file("B.FMS"), other("\\FMS TOP") +
                                           entry("UTIL.ZIP", "5000", "06-30-94", "tools", "GAM") +
                                           other("  more about the tools"));
  }
  FmsChain tab() const { return {fms_file("A.FMS", false), fms_file("B.FMS", true)}; }
  std::string temp(const std::string& code) const {
    return test::read_file(wd.file(tempfile_name(code)));
  }
};

TEST_F(ScanTest, TemporaryFilesHoldTheTakenEntries) {
  create_tempfiles(codes, w.status);
  // The names are shown in code order, so the last code, "***", is the one left on the panel.
  EXPECT_EQ(w.text(16, 3, 37), "Creating temporary file: $QXTEMP.*** ");
  // Only the base name MASTER is used from this path. It removes MASTER.ZIP and MASTERS.ZIP,
  // leaving six entries of A.FMS and one of B.FMS.
  ScanTotals t = scan(tab(), codes, w.status, "C:\\BBS\\MASTER.TXT", 0, 32767);
  EXPECT_EQ(t.files, 7);
  EXPECT_EQ(t.bytes, 345 + 102 + 200 + 10 + 20 + 5 + 5000);
  EXPECT_EQ(temp("GAM"), tempfile({
                             rec("GAMES12.ZIP", 345, 930115, 0, 0),
                             rec("master.zip", 102, 930202, 4 * 58, 0),
                             rec("MASTER.ZIP", 200, 930301, 5 * 58, 0),
                             rec("NODIGIT.ZIP", 5, 930101, 12 * 58, 0),
                             rec("UTIL.ZIP", 5000, 940630, 58, 1),
                         }));
  EXPECT_EQ(temp("DOC"), tempfile({
                             rec("README", 10, 101, 6 * 58, 0),
                             rec("ABCDEFGH.ZIP", 20, 950505, 7 * 58, 0),
                         }));
  // A code without entries still has its file, holding a count of 0.
  EXPECT_EQ(temp("UTL"), tempfile({}));
  EXPECT_EQ(temp("***"), tempfile({}));

  // The status panel: the labels and the final totals, then the last flush.
  EXPECT_EQ(w.text(50, 5, 17), "Total files: 7   ");
  EXPECT_EQ(w.text(50, 6, 17), "Total bytes: 5682");
  EXPECT_EQ(w.attr(50, 5), normal_attr(p));
  EXPECT_EQ(w.attr(63, 5), hifg_on_bg(p));
  EXPECT_EQ(w.attr(66, 6), hifg_on_bg(p));
  EXPECT_EQ(w.text(16, 3, 35), "Appending to tempfile: $QXTEMP.*** ");
  // The text before the name is 23 characters long and starts in column 16, so the name starts in
  // column 39.
  EXPECT_EQ(w.attr(39, 3), highlight_attr(p));
}

TEST_F(ScanTest, NumberRangeTakesOnlyNumberedEntries) {
  test::write_file(wd.file("R.FMS"), entry("=N4.ZIP", "1", "01-01-93", " 4", "GAM") +
                                         entry("=N5.ZIP", "2", "01-01-93", " 5", "GAM") +
                                         entry("ORDINARY.ZIP", "3", "01-01-93", "", "GAM") +
                                         entry("=N9.ZIP", "4", "01-01-93", " 9", "GAM") +
                                         entry("=N10.ZIP", "5", "01-01-93", " 10", "GAM") +
                                         entry("=NEG.ZIP", "6", "01-01-93", " -3", "GAM") +
                                         entry("=BIG.ZIP", "7", "01-01-93", " 65541", "GAM"));
  create_tempfiles(codes, w.status);
  // A range starting above 0 leaves out ORDINARY.ZIP. BIG.ZIP is taken because 65541 becomes 5 in
  // 16 bits, while -3 and 10 fall outside 5 to 9.
  ScanTotals t = scan({fms_file("R.FMS", false)}, codes, w.status, "LIST.TXT", 5, 9);
  EXPECT_EQ(t.files, 3);
  EXPECT_EQ(t.bytes, 2 + 4 + 7);
  EXPECT_EQ(temp("GAM"),
            tempfile({rec("N5.ZIP", 2, 930101, 58, 0), rec("N9.ZIP", 4, 930101, 3 * 58, 0),
                      rec("BIG.ZIP", 7, 930101, 6 * 58, 0)}));
}

TEST_F(ScanTest, FlushingAfterEveryNodeChangesNoByte) {
  // Codes interleave within and across files, so a flush lands between
  // entries of one bucket in the middle of a file.
  std::string a, b;
  // Six entries give three GAM, two DOC and one UTL. The chain holds 18 + 12 + 18 = 48 entries,
  // hence 24 for GAM and 8 for UTL below.
  const char* cs[] = {"GAM", "DOC", "GAM", "UTL", "DOC", "GAM"};
  for (int i = 0; i < 30; ++i) {
    std::string n = std::string("F").append(std::to_string(i)) + ".ZIP";
    (i < 18 ? a : b) += entry(n, std::to_string(i * 11), "03-04-95", "x", cs[i % 6]);
    // Continuation lines between the entries make the offsets differ from a plain entry count
    // times 58.
    if (i % 4 == 0) (i < 18 ? a : b) += other("  continuation");
  }
  test::write_file(wd.file("C.FMS"), a);
  test::write_file(wd.file("D.FMS"), b);
  FmsChain t = {fms_file("C.FMS", false), fms_file("D.FMS", false), fms_file("C.FMS", false)};
  std::map<std::string, std::string> once, each;
  // Five: flushes that each hold records of several buckets. The files
  // parsed on the scan's thread, on one thread, and on two, which take
  // turns (the third file is the first one's again).
  for (int threads : {0, 1, 2, 3}) {
    // A budget of 0 is raised to 1 by Buckets. The default is far above 48 records, so that round
    // writes only in the flush at the end.
    for (std::size_t budget :
         {std::size_t{1}, std::size_t{0}, std::size_t{5}, ScanOptions{}.max_nodes}) {
      SCOPED_TRACE(testing::Message() << "budget " << budget << ", threads " << threads);
      // Needed in each round: the scan appends, so records of the round before would otherwise
      // stay in the files.
      create_tempfiles(codes, w.status);
      ScanTotals tot = scan(t, codes, w.status, "X.TXT", 0, 32767, ScanOptions{budget, threads});
      EXPECT_EQ(tot.files, 48);
      // The first round of each kind stores its files and later rounds must match them, whatever
      // the thread count; the two kinds are compared with each other after the loops.
      std::map<std::string, std::string>& files = budget == ScanOptions{}.max_nodes ? once : each;
      for (const Code& c : codes) {
        std::string got = temp(c.code);
        if (!files.count(c.code))
          files[c.code] = got;
        else
          EXPECT_EQ(got, files[c.code]) << c.code;
      }
    }
  }
  EXPECT_EQ(once, each);
  EXPECT_EQ(once["GAM"].size(), 2 + 24 * kFileRecordSize);
  EXPECT_EQ(once["UTL"].size(), 2 + 8 * kFileRecordSize);
}

TEST_F(ScanTest, TotalsPastSixteenAndThirtyOneBits) {
  std::string text;
  // 33000 entries exceed a signed 16-bit count (32767), and 33000 * 70000 = 2310000000 exceeds a
  // signed 32-bit total (2147483647).
  for (int i = 0; i < 33000; ++i) text += entry("BIG.ZIP", "70000", "01-01-93", "", "UTL");
  test::write_file(wd.file("BIG.FMS"), text);
  // Many batches of parsed entries, on the scan's thread and on one of its own.
  for (int threads : {0, 1}) {
    SCOPED_TRACE(threads);
    create_tempfiles(codes, w.status);
    ScanTotals t = scan({fms_file("BIG.FMS", false)}, codes, w.status, "X.TXT", 0, 32767,
                        ScanOptions{ScanOptions{}.max_nodes, threads});
    EXPECT_EQ(t.files, 33000);
    // The LL makes the product 64 bits wide; as int it would overflow.
    EXPECT_EQ(t.bytes, 33000LL * 70000);
    std::vector<FileRecord> recs;
    test::load_tempfile_into("UTL", recs);
    ASSERT_EQ(recs.size(), 33000u);
    for (std::size_t i = 0; i < recs.size(); ++i)
      ASSERT_EQ(recs[i].place, EntryPlace::at(0, static_cast<std::int64_t>(i) * 58)) << i;
    EXPECT_EQ(w.text(63, 6, 10), "2310000000");
  }
}

TEST_F(ScanTest, Failures) {
  // Runs f and checks both parts of the FatalError it throws. Returning normally is recorded as a
  // failure but does not stop the test; an exception of another type is not caught here.
  auto expect_fatal = [&](auto&& f, const char* msg, const char* arg) {
    try {
      f();
      ADD_FAILURE() << "no error for " << msg;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, msg);
      EXPECT_EQ(e.argument, arg);
    }
  };
  // A directory under the temporary file's name makes creating it fail. It has to be removed again
  // before the files can be created for the next steps.
  ASSERT_EQ(::mkdir(wd.file("$QXTEMP.DOC").c_str(), 0755), 0);
  expect_fatal([&] { create_tempfiles(codes, w.status); }, "Unable to open tempfile - ",
               "$QXTEMP.DOC");
  ASSERT_EQ(::rmdir(wd.file("$QXTEMP.DOC").c_str()), 0);

  create_tempfiles(codes, w.status);
  expect_fatal([&] { scan({fms_file("NONE.FMS", false)}, codes, w.status, "X", 0, 32767); },
               "Unable to open FMS file", "NONE.FMS");
  // A missing file later in the chain fails at its turn, after the files
  // before it, also when the files are parsed ahead on threads: its name
  // is on the panel, and every entry before it is in the totals.
  for (int threads : {0, 1, 2, 3}) {
    SCOPED_TRACE(threads);
    create_tempfiles(codes, w.status);
    expect_fatal(
        [&] {
          scan({fms_file("A.FMS", false), fms_file("B.FMS", true), fms_file("NONE.FMS", false),
                fms_file("A.FMS", false)},
               codes, w.status, "X", 0, 32767, ScanOptions{1, threads});
        },
        "Unable to open FMS file", "NONE.FMS");
    // With the list name "X" nothing is left out for its name, so MASTER.ZIP and MASTERS.ZIP join
    // the usual seven. The A.FMS after the missing file must add nothing.
    EXPECT_EQ(w.text(50, 5, 17), "Total files: 9   ");  // MASTER.ZIP is taken too
  }

  // No entry has the code UTL, yet the flush opens the file of every code, with or without
  // records, so the missing file still ends the run.
  ASSERT_EQ(::unlink(wd.file("$QXTEMP.UTL").c_str()), 0);
  expect_fatal([&] { scan(tab(), codes, w.status, "X", 0, 32767); }, "Unable to open tempfile",
               "$QXTEMP.UTL");

  // A temporary file that takes no more bytes must not lose records quietly:
  // the first code with records is the first file written to.
  create_tempfiles(codes, w.status);
  // An unhindered run first, to learn which code is the first to receive records; flushes go in
  // code order, so that is the file whose write must fail.
  scan(tab(), codes, w.status, "X", 0, 32767);
  std::string first;
  for (const Code& c : codes) {
    std::vector<FileRecord> recs;
    test::load_tempfile_into(c.code, recs);
    if (first.empty() && !recs.empty()) first = tempfile_name(c.code);
  }
  ASSERT_FALSE(first.empty());
  create_tempfiles(codes, w.status);
  {
    // The braces end this object's life before TARGET is written below.
    test::FileSizeLimit full(2);
    expect_fatal([&] { scan(tab(), codes, w.status, "X", 0, 32767); }, "Unable to write tempfile",
                 first.c_str());
  }

  // A symlink planted in a temporary file's place is never followed: the
  // file it names is not written, and the run ends.
  test::write_file(wd.file("TARGET"), "not to be touched");
  ASSERT_EQ(::unlink(wd.file("$QXTEMP.GAM").c_str()), 0);
  // The link's target is relative, so it names the TARGET in the same directory. GAM is the first
  // code, so the flush meets the link before it opens another file.
  ASSERT_EQ(::symlink("TARGET", wd.file("$QXTEMP.GAM").c_str()), 0);
  expect_fatal([&] { scan(tab(), codes, w.status, "X", 0, 32767); }, "Unable to open tempfile",
               "$QXTEMP.GAM");
  EXPECT_EQ(test::read_file(wd.file("TARGET")), "not to be touched");
}

TEST_F(ScanTest, EmptyChainLeavesZeroCounts) {
  test::write_file(wd.file("E.FMS"), other("\\FMS TOP") + other("  only text"));
  create_tempfiles(codes, w.status);
  // An entry with an empty path ends the chain, so A.FMS behind it is not scanned. E.FMS holds
  // only a header and a continuation line, which leaves no entries at all; the final flush still
  // runs over empty buckets and must keep the counts at 0.
  ScanTotals t = scan({fms_file("E.FMS", true), fms_file("", false), fms_file("A.FMS", false)},
                      codes, w.status, "X", 0, 32767);
  EXPECT_EQ(t.files, 0);
  EXPECT_EQ(t.bytes, 0);
  for (const Code& c : codes) EXPECT_EQ(temp(c.code), tempfile({})) << c.code;
}

}  // namespace
}  // namespace qx
