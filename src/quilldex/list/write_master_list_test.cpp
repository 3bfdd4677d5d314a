// The output phase in process: sections from the temporary files, the
// progress bar, the status panel, the clean-up and the write-failure check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "quilldex/fatal_error.h"
#include "quilldex/list/master_list.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/tempfile.h"
#include "screen/screen.h"
#include "support/support.h"
#include "support/workdir.h"

namespace qx {
namespace {

int full_cells(const std::string& bar) {
  int n = 0;
  for (char c : bar) n += c == '\xDB';
  return n;
}

// Full cells after each update of a section of count records (before the
// records j = 1 .. count - 1), as write_master_list makes them.
std::vector<int> updates(std::int64_t count) {
  std::string bar = empty_progress_bar();
  EXPECT_EQ(bar, std::string(50, '\xB0'));
  std::vector<int> seen;
  for (std::int64_t j = 1; j < count; ++j) {
    advance_progress_bar(bar, j, count);
    EXPECT_EQ(bar.size(), 50u);
    int n = full_cells(bar);
    // Full cells only grow and always form one run from the left.
    EXPECT_EQ(bar.find('\xB0'), n == 50 ? std::string::npos : static_cast<std::size_t>(n));
    EXPECT_TRUE(seen.empty() || n >= seen.back());
    seen.push_back(n);
  }
  return seen;
}

TEST(ProgressBar, CellsOfEachUpdate) {
  EXPECT_EQ(updates(1), std::vector<int>{});  // one record never moves the bar
  EXPECT_EQ(updates(2), std::vector<int>{26});
  EXPECT_EQ(updates(3), (std::vector<int>{17, 34}));
  struct Case {
    std::int64_t count;
    int last;  // full cells after the last update
  };
  for (const Case& c : {Case{40, 49}, Case{100, 50}, Case{101, 50}, Case{99, 50}, Case{50, 50}}) {
    EXPECT_EQ(updates(c.count).back(), c.last) << c.count;
  }
  // 64-bit arithmetic: j * 100 does not wrap for counts past 2^31 / 100.
  std::string bar = empty_progress_bar();
  advance_progress_bar(bar, 30000000, 40000000);
  EXPECT_EQ(full_cells(bar), 38);
}

// Runs in a scratch working directory, where the temporary files live.
struct WriteListTest : ::testing::Test {
  test::ScratchDir dir;
  std::string old_cwd;
  Panel status;
  Screen screen;
  Config config;
  FmsChain tab;
  static constexpr int kL = 40, kReclen = kL + 2;

  static std::string line(std::string text, std::string code) {
    text.resize(kL - 3, ' ');
    return text + code + "\r\n";
  }

  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_cwd = buf;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // One TOP file: entries on lines 1, 3, 4 and 6.
    test::write_file("CAT.FMS", line("\\FMS TOP", "   ") +                             // 0
                                    line("ZETA.ZIP     100  01-02-93 Zeta", "AAA") +   // 1
                                    line("  zeta more", "   ") +                       // 2
                                    line("ALPHA.ZIP     20  05-06-92 Alpha", "BBB") +  // 3
                                    line("MID.ZIP        3  01-02-93 Mid", "AAA") +    // 4
                                    line("* comment", "   ") +                         // 5
                                    line("OLD.ZIP        7  12-31-99 Old", "CCC"));    // 6
    FmsFile f;
    f.path = "CAT.FMS";
    f.topflag = true;
    open_fms_file(f);
    tab = {f};
    config.listfile = "LIST.TXT";
    config.title = "Test";
    config.sorttype = 'A';
    config.revsort = 'N';
    status.fg = 15;
    status.bg = 3;
    status.hifg = 14;
    status.hibg = 4;
    screen.set_window(3, 10, 76, 15);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_cwd.c_str()), 0); }

  static FileRecord rec(const char* name, std::int32_t date, std::int32_t size, std::size_t k) {
    FileRecord r;
    std::string_view(name).substr(0, 12).copy(r.filename.data(), 12);
    r.filedate = date;
    r.filesize = size;
    r.place = EntryPlace::at(0, static_cast<std::int64_t>(k * kReclen));
    return r;
  }
  // write_master_list on a catalogue of these lists and totals; the lists
  // as it leaves them.
  void write_list(DirectoryList& dirs, CodeList& codes, std::int64_t files, std::int64_t bytes,
                  const ListOptions& opts = {}) {
    Catalogue cat{dirs, codes, tab, kReclen, ScanTotals{files, bytes}};
    StatusPanel panel(screen, status);
    struct Back {  // also when the list fails
      Catalogue& cat;
      DirectoryList& dirs;
      CodeList& codes;
      ~Back() {
        dirs = std::move(cat.dirs);
        codes = std::move(cat.codes);
      }
    } back{cat, dirs, codes};
    write_master_list(cat, config, panel, opts);
  }
  void make_tempfiles() {
    for (const char* c : {"AAA", "BBB", "CCC"}) ASSERT_TRUE(create_tempfile(c));
    const FileRecord a[] = {rec("ZETA.ZIP", 930102, 100, 1), rec("MID.ZIP", 930102, 3, 4)};
    const FileRecord b[] = {rec("ALPHA.ZIP", 920506, 20, 3)};
    const FileRecord c[] = {rec("OLD.ZIP", 991231, 7, 6)};
    ASSERT_TRUE(test::append_tempfile("AAA", a));
    ASSERT_TRUE(test::append_tempfile("BBB", b));
    ASSERT_TRUE(test::append_tempfile("CCC", c));
  }
  std::string row(int r) const {
    std::string s;
    for (int c = 3; c <= 76; ++c) s += static_cast<char>(screen.cell(c, 9 + r).ch);
    return s;
  }
  // The list after the banner (whose date line changes with the clock).
  static std::string after_banner(const std::string& list) {
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) at = list.find("\r\n", at) + 2;
    return list.substr(at);
  }
};

TEST_F(WriteListTest, SectionsSortedCleanedUpAndReleased) {
  make_tempfiles();
  DirectoryList dirs = {{"ONE", {"AAA", "BBB", "###", "CCC"}, "First"},  // CCC after ### unused
                        {"TWO", {"CCC", "AAA"}, "Second"},
                        {"NONE", {"ZZZ"}, "No records"}};
  CodeList codes = {{"AAA"}, {"BBB"}, {"CCC"}, {"ZZZ"}};
  ASSERT_TRUE(create_tempfile("ZZZ"));
  write_list(dirs, codes, 4, 130);
  EXPECT_TRUE(dirs.empty());
  EXPECT_TRUE(codes.empty());
  for (const char* t : {"$QXTEMP.AAA", "$QXTEMP.BBB", "$QXTEMP.CCC", "$QXTEMP.ZZZ"})
    EXPECT_FALSE(test::file_exists(t));

  std::string body = after_banner(test::read_file("LIST.TXT"));
  auto at = [&](const std::string& s) { return body.find(s); };
  // ONE: AAA then BBB, sorted by name; TWO: CCC and AAA (AAA listed twice).
  EXPECT_LT(at("ALPHA.ZIP     20  05-06-92 Alpha\r\n"), at("MID.ZIP        3"));
  EXPECT_LT(at("MID.ZIP        3"), at("ZETA.ZIP     100  01-02-93 Zeta\r\n  zeta more\r\n"));
  EXPECT_NE(body.find("Number of files: 3    "), std::string::npos);
  EXPECT_NE(body.find("Number of bytes: 123      "), std::string::npos);
  std::size_t two = at("TWO");
  ASSERT_NE(two, std::string::npos);
  EXPECT_GT(body.find("ZETA.ZIP", two), two);
  EXPECT_GT(body.find("OLD.ZIP", two), two);
  EXPECT_EQ(body.find("OLD.ZIP"), body.find("OLD.ZIP", two));  // not in ONE
  // NONE: a heading with zeros and no lines, then the totals of the scan.
  std::size_t none = at("NONE");
  ASSERT_NE(none, std::string::npos);
  EXPECT_NE(body.find("Number of files: 0    ", none), std::string::npos);
  EXPECT_NE(body.find("Total number of files in all directories:  4 "), std::string::npos);
  EXPECT_NE(body.find("Total number of bytes in all directories:  130 "), std::string::npos);
  EXPECT_EQ(row(3), std::string(19, ' ') + "Erasing Temp Files....." + std::string(32, ' '));
}

TEST_F(WriteListTest, StatusPanelShowsTheLastDirectory) {
  make_tempfiles();
  // The status fields as the last section leaves them, seen by a presenter
  // up to the moment the scale line is cleared.
  DirectoryList dirs = {{"LONGNAME", {"CCC"}, "x"}, {"GAMES", {"AAA"}, "y"}};
  CodeList codes = {};  // nothing erased: the clear is checked elsewhere
  config.footerfile = "";
  struct Spy : Presenter {
    explicit Spy(const Screen& screen) : s(screen) {}
    const Screen& s;
    std::string bar, name, files, bytes;
    void changed() override {
      if (s.win_top() != 10) return;
      auto text = [&](int col, int row, int n) {
        std::string r;
        for (int c = 0; c < n; ++c) r += static_cast<char>(s.cell(2 + col + c, 9 + row).ch);
        return r;
      };
      if (text(12, 1, 1) != "0") return;  // the scale goes once the sections are done
      bar = text(12, 2, 50);
      name = text(38, 4, 8);
      files = text(5, 5, 30);
      bytes = text(5, 6, 30);
    }
    void present_now() override {}
    void bell() override {}
  } spy(screen);
  screen.attach(&spy);
  write_list(dirs, codes, 3, 110);
  screen.attach(nullptr);
  EXPECT_EQ(spy.name, "GAMES   ");  // the longer name before it is cleared away
  EXPECT_EQ(spy.files, "files this directory: 2       ");
  EXPECT_EQ(spy.bytes, "bytes this directory: 103     ");
  EXPECT_EQ(full_cells(spy.bar), 26);
}

TEST_F(WriteListTest, TenCodesAreReadAndNoMore) {
  // Codes C0 .. C10, one record each (all the same catalogue line); a
  // directory holds at most ten, so C10 is never read.
  Directory d{"MANY", {}, "Ten codes"};
  CodeList codes;
  for (int i = 0; i <= 10; ++i) {
    std::string code = "C" + std::to_string(i);
    ASSERT_TRUE(create_tempfile(code));
    const FileRecord r[] = {rec("MID.ZIP", 930102, 3, 4)};
    ASSERT_TRUE(test::append_tempfile(code, r));
    d.codes.push_back(code);
    codes.push_back({code});
  }
  DirectoryList dirs = {d};
  write_list(dirs, codes, 10, 30);  // the scan counts no code past the tenth
  std::string body = after_banner(test::read_file("LIST.TXT"));
  EXPECT_NE(body.find("Number of files: 10 "), std::string::npos);
  EXPECT_NE(body.find("Number of bytes: 30 "), std::string::npos);
  // Every code of the code list has its file erased, C10 included.
  EXPECT_EQ(test::list_dir("."), (std::vector<std::string>{"CAT.FMS", "LIST.TXT"}));
}

TEST_F(WriteListTest, FlushesAfterEveryLineWriteTheSameList) {
  auto list_with = [&](std::size_t budget) {
    make_tempfiles();
    DirectoryList dirs = {{"ONE", {"AAA", "BBB"}, "First"}, {"TWO", {"CCC", "AAA"}, "Second"}};
    CodeList codes = {{"AAA"}, {"BBB"}, {"CCC"}};
    write_list(dirs, codes, 4, 130, ListOptions{budget});
    return after_banner(test::read_file("LIST.TXT"));
  };
  const std::string whole = list_with(kDefaultLineBudget);
  EXPECT_NE(whole.find("  zeta more\r\n"), std::string::npos);
  EXPECT_EQ(list_with(1), whole);
  EXPECT_EQ(list_with(40), whole);
}

TEST_F(WriteListTest, DateOrdersAreExactReverses) {
  auto order = [&](int sorttype, int revsort) {
    make_tempfiles();
    DirectoryList dirs = {{"ALL", {"AAA", "BBB", "CCC"}, "All"}};
    CodeList codes = {{"AAA"}, {"BBB"}, {"CCC"}};
    config.sorttype = sorttype;
    config.revsort = revsort;
    write_list(dirs, codes, 4, 130);
    std::string body = after_banner(test::read_file("LIST.TXT"));
    std::vector<std::pair<std::size_t, std::string>> v;
    for (const char* n : {"ALPHA", "MID", "ZETA", "OLD"})
      v.emplace_back(body.find(std::string(n) + ".ZIP"), n);
    std::sort(v.begin(), v.end());
    std::string r;
    for (auto& [pos, n] : v) r += n + std::string(" ");
    return r;
  };
  EXPECT_EQ(order('D', 'N'), "ALPHA MID ZETA OLD ");  // 920506, 930102 x2 by name, 991231
  EXPECT_EQ(order('D', 'Y'), "OLD ZETA MID ALPHA ");
  EXPECT_EQ(order('a', 'n'), "ALPHA MID OLD ZETA ");
  EXPECT_EQ(order('A', ' '), "ZETA OLD MID ALPHA ");
}

TEST_F(WriteListTest, EmptyDirectoryListWritesBannerHeaderFooterTotals) {
  test::write_file("HEAD.TXT", "head\r\n");
  test::write_file("FOOT.TXT", "foot\r\n");
  config.headerfile = "HEAD.TXT";
  config.footerfile = "FOOT.TXT";
  DirectoryList dirs;
  CodeList codes;
  write_list(dirs, codes, 0, 0);
  std::string body = after_banner(test::read_file("LIST.TXT"));
  ASSERT_EQ(body.substr(0, 12), "head\r\nfoot\r\n");
  EXPECT_EQ(body.substr(12, 2), "\r\n");  // the empty line before the totals box
  EXPECT_NE(body.find("Total number of files in all directories:  0 "), std::string::npos);
}

// A list that cannot be written whole (here the file size limit stands for
// a full disk) ends the run; the old list stays byte for byte, and the new
// file is gone.
TEST_F(WriteListTest, ListThatCannotBeWrittenWholeIsFatalAndKeepsTheOldList) {
  make_tempfiles();
  DirectoryList dirs = {{"ONE", {"AAA"}, "First"}};
  CodeList codes = {{"AAA"}, {"BBB"}, {"CCC"}};
  const std::string old_list(4000, 'o');
  test::write_file("LIST.TXT", old_list);
  try {
    test::FileSizeLimit full(300);
    write_list(dirs, codes, 2, 103);
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to write output file");
    EXPECT_EQ(e.argument, "LIST.TXT");
    EXPECT_EQ(e.err, EFBIG);
  }
  EXPECT_EQ(test::read_file("LIST.TXT"), old_list);
  EXPECT_TRUE(test::file_exists("$QXTEMP.AAA"));  // left for the operator, as on any failure
  std::vector<std::string> left = test::list_dir(dir.path());
  EXPECT_EQ(std::count_if(left.begin(), left.end(),
                          [](const std::string& n) { return n.find(".new.") != n.npos; }),
            0);
}

// A temporary file with a record of no file of the chain ends the run at
// its section's turn, after the sections before it, however far ahead the
// sections are made ready; the old list stays.
TEST_F(WriteListTest, RecordOfNoChainFileFailsAtItsSection) {
  for (int threads : {0, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " read threads");
    make_tempfiles();
    ASSERT_TRUE(create_tempfile("BAD"));
    FileRecord stray = rec("STRAY.ZIP", 930102, 1, 1);
    stray.place = EntryPlace::at(1, kReclen);  // the chain has one file
    ASSERT_TRUE(test::append_tempfile("BAD", std::span(&stray, 1)));
    test::write_file("LIST.TXT", "old list");
    DirectoryList dirs = {
        {"ONE", {"AAA"}, "First"}, {"TWO", {"BBB", "BAD"}, "Second"}, {"THREE", {"CCC"}, "Third"}};
    CodeList codes = {{"AAA"}, {"BBB"}, {"CCC"}, {"BAD"}};
    ListOptions opts;
    opts.read_threads = threads;
    try {
      write_list(dirs, codes, 5, 131, opts);
      ADD_FAILURE() << "no failure";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Invalid record in tempfile");
      EXPECT_EQ(e.argument, "$QXTEMP.BAD");
      EXPECT_EQ(e.err, EINVAL);
    }
    EXPECT_EQ(row(4).substr(37, 8), "TWO     ");  // the section shown when it failed
    EXPECT_EQ(test::read_file("LIST.TXT"), "old list");
  }
}

// What is at the list path decides: a directory, a device or a FIFO is no
// list to replace, and nothing is written (no wait on the FIFO either).
TEST_F(WriteListTest, ListPathThatIsNoRegularFileIsFatal) {
  ASSERT_EQ(::mkdir("ADIR", 0755), 0);
  ASSERT_EQ(::mkfifo("PIPE", 0644), 0);
  struct Case {
    const char* path;
    int err;
  };
  for (Case c : {Case{"ADIR", EISDIR}, Case{"PIPE", EINVAL}, Case{"/dev/null", EINVAL}}) {
    SCOPED_TRACE(c.path);
    DirectoryList dirs;
    CodeList codes;
    config.listfile = c.path;
    try {
      write_list(dirs, codes, 0, 0);
      FAIL() << "no failure";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Unable to open output file");
      EXPECT_EQ(e.argument, c.path);
      EXPECT_EQ(e.err, c.err);
    }
  }
  EXPECT_EQ(test::list_dir(dir.path()), (std::vector<std::string>{"ADIR", "CAT.FMS", "PIPE"}));
}

TEST_F(WriteListTest, UnopenableListIsFatal) {
  DirectoryList dirs;
  CodeList codes;
  config.listfile = "NO\\SUCH\\DIR\\LIST.TXT";
  try {
    write_list(dirs, codes, 0, 0);
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to open output file");
    EXPECT_EQ(e.argument, config.listfile);
  }
}

TEST_F(WriteListTest, TempfileRecordsPastThe16BitCountAreAllListed) {
  // 40000 records of one code: the 16-bit count field wraps, the list does not.
  ASSERT_TRUE(create_tempfile("AAA"));
  std::vector<FileRecord> many(40000, rec("MID.ZIP", 930102, 3, 4));
  ASSERT_TRUE(test::append_tempfile("AAA", many));
  DirectoryList dirs = {{"BIG", {"AAA"}, "Big"}};
  CodeList codes = {{"AAA"}};
  write_list(dirs, codes, 40000, 120000, ListOptions{64 * 1024});
  std::string body = after_banner(test::read_file("LIST.TXT"));
  EXPECT_NE(body.find("Number of files: 40000"), std::string::npos);
  EXPECT_NE(body.find("Number of bytes: 120000 "), std::string::npos);
  std::size_t n = 0;
  for (std::size_t at = body.find("MID.ZIP"); at != std::string::npos;
       at = body.find("MID.ZIP", at + 1))
    ++n;
  EXPECT_EQ(n, 40000u);
}

}  // namespace
}  // namespace qx
