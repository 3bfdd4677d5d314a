// The new-files list: which dates are new around the boundary, the century
// and leap days; the title line; the order within a section; and the sink
// itself writing a real file from the blocks of a walk, with sections left
// out, counts of new entries only, an entry of two directories counted once
// in the totals, the list without new entries, and failures that leave the
// old list.
#include "quilldex/newfiles/new_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "support/support.h"

namespace qx {
namespace {

bool is_new(std::int32_t key, const ClockTime& today, int days) {
  return new_entry_date(key, first_new_date(today, days)) != 0;
}

TEST(NewFilesSelection, DatesOnEitherSideOfTheFirstNewDay) {
  struct Case {
    ClockTime today;
    int days;
    std::int32_t key;
    bool is_new;
  };
  const ClockTime mar5_93{1993, 3, 5, 23, 59, 0};
  const ClockTime jan5_00{2000, 1, 5, 0, 0, 0};
  const ClockTime mar1_00{2000, 3, 1, 12, 0, 0};
  const Case cases[] = {
      {mar5_93, 1, 930304, true},      // the first new day itself
      {mar5_93, 1, 930303, false},     // the day before it
      {mar5_93, 1, 930305, true},      // today
      {mar5_93, 1, 930306, true},      // a date after today
      {mar5_93, 30, 930203, true},     // 30 days back across February
      {mar5_93, 30, 930202, false},    //
      {jan5_00, 5, 991231, true},      // 12-31-99 is 1999, five days back
      {jan5_00, 5, 991230, false},     //
      {jan5_00, 5, 101, true},         // 01-01-00 is 2000, not 1900
      {jan5_00, 3650, 800101, false},  // 01-01-80 is 1980, twenty years back
      {jan5_00, 1, 791231, true},      // 12-31-79 is 2079: after today
      {mar1_00, 1, 229, true},         // 2000 is a leap year: 02-29-00 is the day before
      {mar1_00, 1, 228, false},        //
      {mar5_93, 3650, 821231, false},  // 3650 days back from 03-05-93 is 03-08-83
      {mar5_93, 3650, 830308, true},   //
      {mar5_93, 3650, 830307, false},  //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_new(c.key, c.today, c.days), c.is_new)
        << c.key << " on " << c.today.month << "/" << c.today.day << "/" << c.today.year << ", "
        << c.days << " days";
  }
}

TEST(NewFilesSelection, KeysThatAreNoDateAreNeverNew) {
  // Month 0 or 13, day 0 or past the month's end (02-29-99: 1999 is no
  // leap year), a negative key and one past 99-12-31.
  for (std::int32_t key : {0, 930015, 931301, 930100, 930230, 990229, 930431, -1, 1000101}) {
    EXPECT_EQ(new_entry_date(key, 0), 0) << key;
  }
  // Dates, by the century pivot.
  EXPECT_EQ(new_entry_date(960229, 0), 19960229);  // 1996 is a leap year
  EXPECT_EQ(new_entry_date(101, 0), 20000101);
  EXPECT_EQ(new_entry_date(791231, 0), 20791231);
  EXPECT_EQ(new_entry_date(800101, 0), 19800101);
  EXPECT_EQ(first_new_date(ClockTime{1993, 3, 5, 9, 7, 0}, 3650), 19830308);
  EXPECT_EQ(first_new_date(ClockTime{2000, 1, 5, 0, 0, 0}, 5), 19991231);
}

TEST(NewFilesTitle, TitleThenTheDaysCutToTheBanner) {
  EXPECT_EQ(new_files_title("Sunrise Harbour BBS", 7),
            "Sunrise Harbour BBS - new files in the last 7 days");
  EXPECT_EQ(new_files_title("", 1), " - new files in the last 1 day");
  // A title of 64 characters and the widest suffix are 98 columns; the
  // title gives way so the line fills the 77 columns and keeps the days.
  const std::string long_title(64, 'T');
  const std::string t = new_files_title(long_title, 3650);
  EXPECT_EQ(t, std::string(43, 'T') + " - new files in the last 3650 days");
  EXPECT_EQ(t.size(), 77u);
  // Just fitting: nothing is cut; one more and the title loses it.
  const std::string fits = std::string(45, 'T') + " - new files in the last 10 days";
  EXPECT_EQ(fits.size(), 77u);
  EXPECT_EQ(new_files_title(std::string(45, 'T'), 10), fits);
  EXPECT_EQ(new_files_title(std::string(46, 'T'), 10), fits);
  // In the banner the line stays inside the frame.
  const std::string banner = banner_text(t, ClockTime{});
  const std::string line2 = banner.substr(banner.find('\n') + 1, 80);
  EXPECT_EQ(line2, '\xB3' + t + "\xB3\n");
}

ListEntry entry(std::string_view name, std::int32_t key, std::size_t fms, std::int64_t offset,
                std::string_view lines, std::int32_t size = 100) {
  ListEntry e;
  e.name = name;
  e.size = size;
  e.datekey = key;
  e.fms_index = fms;
  e.offset = offset;
  e.lines = lines;
  return e;
}

TEST(NewFilesOrder, NewestFirstThenByNameThenCatalogueOrder) {
  struct In {
    const char* name;
    std::int32_t key;
    std::size_t fms;
    std::int64_t offset;
    const char* lines;
  };
  // 01-01-00 (2000) is newer than 12-31-99; bytes compare unsigned, so
  // "\x81" (a CP437 letter) sorts after "Z"; a name that begins another
  // goes first; names alike in their first 13 bytes are told apart by the
  // rest; the same name in two places keeps the chain's file order, then
  // the offset.
  const In in[] = {
      {"OLD.ZIP", 991231, 0, 0, "old\n"},
      {"B.ZIP", 101, 1, 500, "b 1:500\n"},
      {"A.ZIP", 101, 2, 0, "a\n"},
      {"B.ZIP", 101, 0, 900, "b 0:900\n"},
      {"B.ZIP", 101, 1, 100, "b 1:100\n"},
      {"\x81X.ZIP", 101, 0, 0, "x\n"},
      {"ZZ.ZIP", 101, 0, 0, "zz\n"},
      {"ABCDEFGHIJKLMNOQ", 101, 0, 0, "long q\n"},
      {"ABCDEFGHIJKLMNOP", 101, 3, 0, "long p\n"},
      {"ABC", 101, 4, 0, "abc\n"},
      {"ABC.ZIP", 101, 4, 0, "abc.zip\n"},
      {"FUTURE.ZIP", 10101, 0, 0, "future\n"},  // 01-01-01
  };
  NewSection s;
  for (const In& i : in)
    s.add(entry(i.name, i.key, i.fms, i.offset, i.lines), new_entry_date(i.key, 0));
  order_newest_first(s);
  std::string got;
  for (const NewOrderKey& k : s.order) got += s.lines(s.entries[k.index]);
  EXPECT_EQ(got,
            "future\na\nabc\nabc.zip\nlong p\nlong q\nb 0:900\nb 1:100\nb 1:500\nzz\nx\nold\n");
  EXPECT_EQ(s.bytes, 1200);
}

// Sections of many entries, dates and names drawn from few values so that
// keys tie at every stage, against a plain sort by the same rule.
TEST(NewFilesOrder, LargeSectionsAgreeWithAPlainSort) {
  std::mt19937 rng(7);
  // A few dates of either century, and a dozen drawn from all hundred years.
  std::vector<std::int32_t> keys{930101, 930102, 991231, 101, 10101, 791231, 800101};
  for (int i = 0; i < 12; ++i)
    keys.push_back(
        static_cast<std::int32_t>(rng() % 100 * 10000 + (1 + rng() % 12) * 100 + 1 + rng() % 28));
  const std::string names[] = {"A.ZIP",           "AB.ZIP",        "ABCDE.ZIP", "ABCDEFGHIJKLMNO",
                               "ABCDEFGHIJKLMNP", "\xE9T\xE9.ZIP", "Z",         ""};
  struct Ref {
    std::int32_t date;
    std::string name;
    EntryPlace place;
  };
  for (int size : {0, 1, 2, 300, 5000}) {
    NewSection s;
    std::vector<Ref> ref;
    for (int i = 0; i < size; ++i) {
      const std::int32_t key = keys[rng() % keys.size()];
      const std::string& name = names[rng() % std::size(names)];
      const std::size_t fms = rng() % 3;
      const std::int64_t offset = rng() % 1000;
      const std::string lines = std::to_string(i) + "\n";
      s.add(entry(name, key, fms, offset, lines), new_entry_date(key, 0));
      ref.push_back({new_entry_date(key, 0), name, EntryPlace::at(fms, offset)});
    }
    order_newest_first(s);
    std::stable_sort(ref.begin(), ref.end(), [](const Ref& a, const Ref& b) {
      if (a.date != b.date) return a.date > b.date;
      if (a.name != b.name) return a.name < b.name;  // char_traits<char>: unsigned
      return a.place < b.place;
    });
    // Entries equal in date, name and place may come in either order:
    // compare the places and names only.
    std::vector<std::string> got_by_place, want_by_place;
    for (const NewOrderKey& k : s.order) {
      const NewEntry& e = s.entries[k.index];
      got_by_place.push_back(std::to_string(e.place.bits) + " " + std::string(s.name(e)));
    }
    for (const Ref& r : ref) want_by_place.push_back(std::to_string(r.place.bits) + " " + r.name);
    EXPECT_EQ(got_by_place, want_by_place) << size;
  }
}

// Sections gathered into one NewSection, cleared between them, and written
// one after another as the sink does it come out sorted under their
// headings in order: nothing of a section stays for the next.
TEST(NewFilesSections, WrittenOneAfterAnotherInOrder) {
  test::ScratchDir dir;
  const Directory a{"A", {"A"}, "First"}, b{"B", {"B"}, "Second"};
  struct Line {
    std::int32_t key;
    std::string name, text;
  };
  // Round r: 50 entries of three days, names in a scrambled order.
  auto round_lines = [](int r) {
    std::vector<Line> v;
    for (int i = 0; i < 50; ++i) {
      std::string name = "F";
      name += std::to_string((i * 37 + r) % 50);
      name += ".ZIP";
      v.push_back({930101 + i % 3, name, name + " " + std::to_string(r) + "\n"});
    }
    return v;
  };
  std::string expected;
  for (int r = 0; r < 40; ++r) {
    std::vector<Line> v = round_lines(r);
    std::sort(v.begin(), v.end(), [](const Line& x, const Line& y) {
      return x.key != y.key ? x.key > y.key : x.name < y.name;
    });
    expected += dir_heading_text(r % 2 ? b : a, 50, 50 * 100);
    for (const Line& l : v) expected += l.text;
  }
  expected += "end\n";
  const std::string path = dir.file("T.TXT");
  TextWriter out;
  out.attach(test::create_for_writing(path));
  NewSection gathering;
  for (int r = 0; r < 40; ++r) {
    gathering.clear();
    gathering.dir = r % 2 ? b : a;
    for (const Line& l : round_lines(r))
      gathering.add(entry(l.name, l.key, 0, 0, l.text), new_entry_date(l.key, 0));
    write_new_section(gathering, out);
  }
  out.write("end\n");
  ASSERT_TRUE(out.close());
  std::string want;
  for (char c : expected) want += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(test::read_file(path), want);
}

// A walk's blocks handed to a real sink that writes a file in a scratch
// directory, as the list phase hands them.
struct NewFilesSinkTest : ::testing::Test {
  test::ScratchDir dir;
  std::string path = dir.file("NEWFILES.TXT");
  FmsChain chain;                              // the sink reads no catalogue file
  RunClock clock = clock_at(731289600, true);  // 03-05-1993 00:00 UTC
  Directory utils{"UTILS", {"UTL", "DSK"}, "Utilities"};
  Directory games{"GAMES", {"GAM"}, "Games"};
  Directory comms{"COMMS", {"BBS"}, "Modem programs"};
  Directory sysops{"SYSOPS", {"BBS"}, "For system operators"};
  DirectoryList dirs{utils, games, comms, sysops};

  ListStart start() const { return ListStart{"Harbour", clock, SortOrder::kName, chain}; }

  // The list as a DOS text file: every LF stored as CR LF.
  static std::string dos(std::string_view text) {
    std::string r;
    for (char c : text) {
      if (c == '\n') r += '\r';
      r += c;
    }
    return r;
  }
};

TEST_F(NewFilesSinkTest, SectionsOfNewEntriesOnlyNewestFirst) {
  test::write_file(path, "yesterday's list");
  {
    NewFilesSink sink(path, 7, dirs);  // new: on or after 02-26-93
    sink.begin(start());
    sink.header_text("header text is not copied\n");
    // Name order, as the master list gives them.
    sink.begin_section(utils, 4, 4000);
    sink.entry(entry("ARC.ZIP", 930226, 0, 78, "ARC.ZIP  1000 02-26-93 Archiver\n", 1000));
    sink.entry(entry("DISK.ZIP", 930225, 0, 156, "DISK.ZIP  1000 02-25-93 Old\n", 1000));
    sink.entry(entry("FAST.ZIP", 930310, 1, 0, "FAST.ZIP  1500 03-10-93 Future\n  More\n", 1500));
    sink.entry(entry("TREE.ZIP", 930226, 0, 0, "TREE.ZIP   500 02-26-93 Tree\n", 500));
    sink.end_section();
    sink.begin_section(games, 1, 10);
    sink.entry(entry("CHESS.ZIP", 920917, 0, 234, "CHESS.ZIP 10 09-17-92 Chess\n", 10));
    sink.end_section();
    // The same entry under two directories: listed in both, counted once.
    sink.begin_section(comms, 1, 20);
    sink.entry(entry("DOOR.ZIP", 930301, 1, 312, "DOOR.ZIP  20 03-01-93 Door\n", 20));
    sink.end_section();
    sink.begin_section(sysops, 2, 50);
    sink.entry(entry("DOOR.ZIP", 930301, 1, 312, "DOOR.ZIP  20 03-01-93 Door\n", 20));
    sink.entry(entry("KIT.ZIP", 990231, 1, 390, "KIT.ZIP  30 02-31-99 No date\n", 30));
    sink.end_section();
    sink.footer_text("footer text is not copied\n");
    sink.totals(7, 4060);  // DOOR.ZIP once
    EXPECT_EQ(test::read_file(path), "yesterday's list");
    sink.finish();
    EXPECT_EQ(test::read_file(path), "yesterday's list");  // until the commit
    sink.commit();
  }
  const std::string expected =
      banner_text("Harbour - new files in the last 7 days", clock.local, kNewFilesCaption) +
      dir_heading_text(utils, 3, 3000) +
      "FAST.ZIP  1500 03-10-93 Future\n  More\n"
      "ARC.ZIP  1000 02-26-93 Archiver\n"
      "TREE.ZIP   500 02-26-93 Tree\n" +
      dir_heading_text(comms, 1, 20) + "DOOR.ZIP  20 03-01-93 Door\n" +
      dir_heading_text(sysops, 1, 20) + "DOOR.ZIP  20 03-01-93 Door\n" + totals_text(4, 3020);
  EXPECT_EQ(test::read_file(path), dos(expected));
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"NEWFILES.TXT"});
}

TEST_F(NewFilesSinkTest, NoNewEntryStillWritesBannerLineAndZeroTotals) {
  struct Case {
    int days;
    bool sections;  // a walk with sections, or a board without directories
  };
  for (const Case& c : {Case{30, true}, Case{1, false}}) {
    {
      NewFilesSink sink(path, c.days, c.sections ? DirectoryList{utils, games} : DirectoryList{});
      sink.begin(start());
      if (c.sections) {
        sink.begin_section(utils, 1, 10);
        sink.entry(entry("OLD.ZIP", 930101, 0, 0, "OLD.ZIP 10 01-01-93 Old\n", 10));
        sink.end_section();
        sink.begin_section(games, 0, 0);
        sink.end_section();
      }
      sink.totals(c.sections ? 1 : 0, c.sections ? 10 : 0);
      sink.finish();
      sink.commit();
    }
    const std::string title = c.days == 1 ? "Harbour - new files in the last 1 day"
                                          : "Harbour - new files in the last 30 days";
    const std::string line =
        c.days == 1 ? "No new files in the last 1 day." : "No new files in the last 30 days.";
    EXPECT_EQ(test::read_file(path), dos(banner_text(title, clock.local, kNewFilesCaption) + "\n" +
                                         line + "\n" + totals_text(0, 0)))
        << c.days;
  }
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(NewFilesSinkTest, ReplacedListKeepsTheOldOnesModeAndAnUncommittedOneLeavesIt) {
  test::write_file(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  {
    NewFilesSink sink(path, 7, {});  // a board without directories
    sink.begin(start());
    sink.totals(0, 0);
    sink.finish();
    // Another output failed: no commit.
  }
  EXPECT_EQ(test::read_file(path), "old");
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"NEWFILES.TXT"});
  {
    NewFilesSink sink(path, 7, {});  // a board without directories
    sink.begin(start());
    sink.totals(0, 0);
    sink.finish();
    sink.commit();
  }
  EXPECT_NE(test::read_file(path), "old");
  EXPECT_EQ(mode_of(path), 0604u);
}

TEST_F(NewFilesSinkTest, FullDiskFailsWithTheListsPathAndLeavesTheOldList) {
  test::write_file(path, "old");
  const std::string big(300000, 'x');  // more than the writer buffers
  try {
    NewFilesSink sink(path, 7, {utils});
    test::FileSizeLimit full(4096);
    sink.begin(start());
    sink.begin_section(utils, 1, 10);
    sink.entry(entry("BIG.ZIP", 930305, 0, 0, big + "\n", 10));
    sink.end_section();
    sink.totals(1, 10);
    sink.finish();
    ADD_FAILURE() << "the full disk went unnoticed";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to write new files list");
    EXPECT_EQ(e.argument, path);
    EXPECT_EQ(e.err, EFBIG);
  }
  EXPECT_EQ(test::read_file(path), "old");
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"NEWFILES.TXT"});
}

}  // namespace
}  // namespace qx
