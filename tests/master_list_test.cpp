// quilldex on the example board of examples/: the master list in each of the
// four sort orders against reviewed goldens (the date line masked), a code
// listed by two directories, an empty directory file, fatal errors during
// the list with the temporary files and the old list left behind, and a
// list path that is no file.
#include <gtest/gtest.h>
#include <sched.h>

#include <regex>
#include <string>

#include "support/support.h"

namespace qx {
namespace {

using test::file_exists;
using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

std::string golden_path(const std::string& name) {
  return test::source_dir() + "/tests/fixtures/master_list/" + name;
}

// The example board copied into a scratch directory.
struct ExampleBoard : ::testing::Test {
  ScratchDir dir;

  void SetUp() override { test::copy_example_board(dir); }
  // The example configuration with some of its ten lines replaced (1-based).
  void configure(std::map<int, std::string> lines) {
    std::string cfg = read_file(dir.file("QUILLDEX.CFG"));
    std::vector<std::string> v;
    for (std::size_t at = 0; at < cfg.size();) {
      std::size_t end = cfg.find("\r\n", at);
      v.push_back(cfg.substr(at, end - at));
      at = end + 2;
    }
    ASSERT_EQ(v.size(), 10u);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto it = lines.find(static_cast<int>(i + 1));
      out += (it != lines.end() ? it->second : v[i]) + "\r\n";
    }
    write_file(dir.file("QUILLDEX.CFG"), out);
  }
  // one_cpu: confined to one processor (taskset), so the list is read
  // without read-ahead threads.
  // file_size_limit: as test::RunOptions (a full disk).
  RunResult run_quilldex(bool one_cpu = false, long long file_size_limit = -1) {
    test::RunOptions opts;
    opts.file_size_limit = file_size_limit;
    opts.cwd = dir.path();
    opts.env["TERM"] = "dumb";
    std::vector<std::string> argv = test::through_emulator({test::build_dir() + "/quilldex"});
    if (one_cpu) argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", std::to_string(first_cpu())});
    return test::run(argv, opts);
  }
  static int first_cpu() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) return i;
    }
    return 0;
  }
  std::vector<std::string> tempfiles() {
    std::vector<std::string> r;
    for (const auto& name : test::list_dir(dir.path())) {
      if (name.rfind("$QXTEMP.", 0) == 0) r.push_back(name);
    }
    return r;
  }
};

// The list with the banner's date line (line 5) replaced by a fixed mark,
// after checking that it is a well-formed, centred date line.
std::string masked(const std::string& list) {
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) at = list.find("\r\n", at) + 2;
  std::size_t end = list.find("\r\n", at);
  std::string line = list.substr(at, end - at);
  EXPECT_EQ(line.size(), 79u) << line;
  static const std::regex kDate(
      "\xB3 {20,23}Last Updated ([1-9]|1[0-2])/([1-9]|[12][0-9]|3[01])/[0-9]{4} at "
      "([0-9]|1[0-2]):[0-5][0-9][ap]m {22,24}\xB3");
  EXPECT_TRUE(std::regex_match(line, kDate)) << line;
  return list.substr(0, at) + "<date line>" + list.substr(end);
}

std::size_t count_of(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
    ++n;
  return n;
}

struct Order {
  const char* sorttype;
  const char* revsort;
  const char* golden;
};

TEST_F(ExampleBoard, ListInEachSortOrderMatchesItsGolden) {
  const Order orders[] = {
      {"A", "N", "name.txt"},
      {"a", "Y", "name_rev.txt"},
      {"D", "n", "date.txt"},
      {"D", "Y", "date_rev.txt"},
  };
  // Read ahead by other threads or not, the list is the same.
  for (auto [o, one_cpu] :
       {std::pair{orders[0], false}, std::pair{orders[1], false}, std::pair{orders[2], false},
        std::pair{orders[3], false}, std::pair{orders[0], true}, std::pair{orders[3], true}}) {
    SCOPED_TRACE(std::string(o.golden) + (one_cpu ? " on one processor" : ""));
    configure({{5, o.sorttype}, {6, o.revsort}});
    RunResult r = run_quilldex(one_cpu);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");  // standard output is no terminal: nothing is drawn there
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tempfiles(), std::vector<std::string>{});
    std::string list = read_file(dir.file("MASTER.TXT"));
    EXPECT_EQ(masked(list), read_file(golden_path(o.golden)));
  }
}

TEST_F(ExampleBoard, CodeOfTwoDirectoriesIsListedInBothAndCountedOnce) {
  RunResult r = run_quilldex();
  ASSERT_EQ(r.status, 0) << r.err;
  std::string list = read_file(dir.file("MASTER.TXT"));
  // BBS belongs to COMMS and to SYSOPS.
  std::size_t comms = list.find("\xB3 COMMS ");
  std::size_t sysops = list.find("\xB3 SYSOPS ");
  ASSERT_NE(comms, std::string::npos);
  ASSERT_NE(sysops, std::string::npos);
  ASSERT_LT(comms, sysops);
  for (const char* f : {"MAILDOOR.ZIP", "NODEWTCH.ZIP"}) {
    EXPECT_EQ(count_of(list, f), 2u) << f;
    std::size_t first = list.find(f);
    EXPECT_GT(first, comms);
    EXPECT_LT(first, sysops);
    EXPECT_GT(list.find(f, first + 1), sysops);
  }
  // Sections count the shared files twice, the totals box (from the scan) once.
  std::int64_t sections = 0;
  static const std::regex kFiles("Number of files: ([0-9]+)");
  for (std::sregex_iterator it(list.begin(), list.end(), kFiles), end; it != end; ++it) {
    sections += std::stoll((*it)[1]);
  }
  EXPECT_EQ(sections, 23);
  EXPECT_NE(list.find("Total number of files in all directories:  21 "), std::string::npos);
}

TEST_F(ExampleBoard, EmptyDirectoryFileGivesBannerHeaderFooterAndTotals) {
  write_file(dir.file("QUILLDEX.DIR"), "");
  RunResult r = run_quilldex();
  ASSERT_EQ(r.status, 0) << r.err;
  std::string list = read_file(dir.file("MASTER.TXT"));
  std::string header = read_file(dir.file("HEADER.TXT"));
  std::string footer = read_file(dir.file("FOOTER.TXT"));
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) at = list.find("\r\n", at) + 2;
  // No code is listed, so the scan takes no entry: the totals are 0.
  const std::string totals =
      "\r\n\xDA" + std::string(77, '\xC4') + "\xBF\r\n" +
      "\xB3       Total number of files in all directories:  0                          \xB3\r\n" +
      "\xB3       Total number of bytes in all directories:  0                          \xB3\r\n" +
      "\xC0" + std::string(77, '\xC4') + "\xD9\r\n";
  EXPECT_EQ(list.substr(at), header + footer + totals);
  EXPECT_EQ(tempfiles(), std::vector<std::string>{});
}

// The example's good list stands from an earlier night. A failing run
// (here a footer that is missing, a disk that fills while the list is
// written) leaves it byte for byte, and no new list file beside it.
TEST_F(ExampleBoard, FailingRunsLeaveTheOldListAsItWas) {
  ASSERT_EQ(run_quilldex().status, 0);
  const std::string good = read_file(dir.file("MASTER.TXT"));
  ASSERT_NE(good.find("Total number of files"), std::string::npos);
  struct Case {
    const char* what;
    std::map<int, std::string> lines;
    long long file_size_limit;
    std::string err;
  };
  const Case cases[] = {
      {"missing footer",
       {{8, "NOFOOTER.TXT"}},
       -1,
       "Unable to open file NOFOOTER.TXT : No such file or directory\n"},
      {"missing header",
       {{7, "NOHEADER.TXT"}},
       -1,
       "Unable to open file NOHEADER.TXT : No such file or directory\n"},
      {"full disk", {}, 4096, "Unable to write output file MASTER.TXT : File too large\n"},
  };
  const std::string cfg = read_file(dir.file("QUILLDEX.CFG"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("QUILLDEX.CFG"), cfg);
    configure(c.lines);
    RunResult r = run_quilldex(false, c.file_size_limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), good);
    EXPECT_EQ(tempfiles().size(), 9u);  // one per code: GEN UTL DSK ARC GAM COM BBS SYS UPL
    for (const auto& name : test::list_dir(dir.path()))
      EXPECT_EQ(name.find(".new."), std::string::npos) << name;
  }
}

TEST_F(ExampleBoard, ListPathThatIsADeviceIsRefused) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  configure({{3, "/dev/full"}});
  RunResult r = run_quilldex();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unable to open output file /dev/full : Invalid argument\n");
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

// Records that compare equal come in catalogue order, in all four orders:
// the same name and date in two FMS files (one TOP, one not) and under two
// codes of one directory. The codes load in the directory's order (AAA,
// then BBB), which is not the catalogue's, so only the tie rule gives this
// list; a name and a date of their own on either side show the order
// itself still holds.
TEST_F(ExampleBoard, EqualRecordsComeInCatalogueOrderInEveryOrder) {
  auto line = [](std::string text, const std::string& code) {
    text.resize(75, ' ');
    return text + code + "\r\n";
  };
  write_file(dir.file("ONE.FMS"), line("\\FMS CH(TWO.FMS)", "   ") + line("  above one-1", "   ") +
                                      line("SAME.ZIP       100  03-03-93 one-1", "BBB") +
                                      line("SAME.ZIP       100  03-03-93 one-2", "AAA") +
                                      line("EARLY.ZIP        1  01-01-93 early", "AAA"));
  write_file(dir.file("TWO.FMS"),
             line("\\FMS TOP", "   ") + line("SAME.ZIP       100  03-03-93 two-1", "AAA") +
                 line("  below two-1", "   ") + line("SAME.ZIP       100  03-03-93 two-2", "BBB") +
                 line("ZULU.ZIP         9  12-12-93 late", "BBB"));
  write_file(dir.file("TIE.DIR"), "\"TIES\" \"AAA,BBB\" \"Equal records\"\r\n");
  const std::string ties =
      "SAME.ZIP       100  03-03-93 one-1\r\n  above one-1\r\n"
      "SAME.ZIP       100  03-03-93 one-2\r\n"
      "SAME.ZIP       100  03-03-93 two-1\r\n  below two-1\r\n"
      "SAME.ZIP       100  03-03-93 two-2\r\n";
  const std::string early = "EARLY.ZIP        1  01-01-93 early\r\n";
  const std::string late = "ZULU.ZIP         9  12-12-93 late\r\n";
  struct Case {
    const char* sorttype;
    const char* revsort;
    std::string lines;
  };
  const Case cases[] = {
      {"A", "N", early + ties + late},
      {"A", "Y", late + ties + early},
      {"D", "N", early + ties + late},
      {"D", "Y", late + ties + early},
  };
  for (const Case& c : cases) {
    for (bool one_cpu : {false, true}) {
      SCOPED_TRACE(std::string(c.sorttype) + c.revsort + (one_cpu ? " on one processor" : ""));
      configure(
          {{1, "ONE.FMS"}, {2, "TIE.DIR"}, {5, c.sorttype}, {6, c.revsort}, {7, ""}, {8, ""}});
      RunResult r = run_quilldex(one_cpu);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string list = read_file(dir.file("MASTER.TXT"));
      const std::size_t from = list.find("Description");
      ASSERT_NE(from, std::string::npos);
      const std::size_t at = list.find("\r\n", list.find("\r\n", from) + 2) + 2;
      EXPECT_EQ(list.substr(at, c.lines.size()), c.lines);
    }
  }
}

}  // namespace
}  // namespace qx
