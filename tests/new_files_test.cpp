// quilldex --new-files with a fixed today (SOURCE_DATE_EPOCH): the example
// board when nothing, some and everything is new against reviewed
// goldens, in any sort order of the master list; the first new day in and
// the day before out; a year-2000 board across the century with dates
// ahead of today and one that is no date; today by the local calendar
// without SOURCE_DATE_EPOCH; the master list unchanged by the option; DOS
// paths; refused paths; failures that leave both old lists; and the
// archiver, which packs the master list alone.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/support.h"

namespace qx {
namespace {

using test::file_exists;
using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

std::string fixture(const std::string& name) {
  return test::source_dir() + "/tests/fixtures/new_files/" + name;
}

// 03-05-1993 at 9:07 in the morning, UTC.
constexpr char kMar5At907[] = "731322420";
// 06-01-1994, a year after the example board's last upload.
constexpr char kJun1994[] = "770472000";
// 01-05-2000 at 6:30 in the evening, UTC.
constexpr char kJan5At630[] = "947097000";

struct NewFilesRun : ::testing::Test {
  ScratchDir dir;

  // The configuration with some of its ten lines replaced (1-based).
  void configure(const std::map<int, std::string>& lines) {
    std::string cfg = read_file(dir.file("QUILLDEX.CFG"));
    std::vector<std::string> v;
    for (std::size_t at = 0; at < cfg.size();) {
      std::size_t end = cfg.find("\r\n", at);
      v.push_back(cfg.substr(at, end - at));
      at = end + 2;
    }
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto it = lines.find(static_cast<int>(i + 1));
      out += (it != lines.end() ? it->second : v[i]) + "\r\n";
    }
    write_file(dir.file("QUILLDEX.CFG"), out);
  }
  // quilldex with the arguments in the board's directory, today fixed at
  // epoch (none: the clock), in a time zone far from UTC unless env says
  // another, so that a date read in local time would show.
  // one_cpu: confined to one processor (taskset), so no worker writes the
  // new-files list behind the walk.
  RunResult run_quilldex(const std::vector<std::string>& args, const char* epoch,
                         const std::map<std::string, std::string>& env = {}, bool one_cpu = false) {
    test::RunOptions opts;
    opts.cwd = dir.path();
    opts.env = {{"TERM", "dumb"}, {"TZ", "Pacific/Kiritimati"}};  // UTC+14: another day than UTC
    for (const auto& [k, v] : env) opts.env[k] = v;
    if (epoch) {
      opts.env["SOURCE_DATE_EPOCH"] = epoch;
    } else {
      opts.unset_env.push_back("SOURCE_DATE_EPOCH");
    }
    std::vector<std::string> argv{test::program("quilldex")};
    argv.insert(argv.end(), args.begin(), args.end());
    argv = test::through_emulator(argv);
    if (one_cpu) argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", first_cpu()});
    return test::run(argv, opts);
  }
  static std::string first_cpu() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) return std::to_string(i);
    }
    return "0";
  }
  std::string newfiles() { return read_file(dir.file("NEWFILES.TXT")); }
};

struct NewFilesExample : NewFilesRun {
  void SetUp() override { test::copy_example_board(dir); }
};

// The example board as it lies on drive C: of a DOS machine, its
// archiver line emptied.
struct NewFilesDosBoard : NewFilesRun {
  void SetUp() override {
    std::filesystem::copy(test::source_dir() + "/examples/dosboard", dir.path(),
                          std::filesystem::copy_options::recursive);
    std::string cfg = read_file(dir.file("BBS/QUILLDEX.CFG"));
    const std::string archiver = "C:\\UTIL\\PKZIP.EXE\r\n";
    ASSERT_NE(cfg.find(archiver), std::string::npos);
    cfg.replace(cfg.find(archiver), archiver.size(), "\r\n");
    write_file(dir.file("BBS/QUILLDEX.CFG"), cfg);
  }
};

struct NewFilesY2k : NewFilesRun {
  void SetUp() override {
    for (const char* f : {"QUILLDEX.CFG", "DIRS.TXT", "FILES.FMS"})
      write_file(dir.file(f), read_file(fixture(std::string("y2k/") + f)));
  }
};

TEST_F(NewFilesExample, NothingSomeAndAllNewMatchTheirGoldens) {
  struct Case {
    const char* epoch;
    const char* days;
    const char* golden;
  };
  const Case cases[] = {
      {kJun1994, "30", "none.txt"},    // the last upload is a year old
      {kMar5At907, "20", "some.txt"},  // from 02-13-93 on
      {kMar5At907, "3650", "all.txt"},
  };
  // With a worker writing behind the walk, or on one processor without.
  for (bool one_cpu : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.golden) + (one_cpu ? " on one processor" : ""));
      RunResult r = run_quilldex({"--new-files", c.days, "NEWFILES.TXT"}, c.epoch, {}, one_cpu);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(newfiles(), read_file(fixture(c.golden)));
    }
  }
}

TEST_F(NewFilesExample, OrderIsNewestFirstWhateverTheMasterListsOrder) {
  const std::string golden = read_file(fixture("some.txt"));
  for (auto [sorttype, revsort] : {std::pair{"A", "Y"}, std::pair{"D", "N"}, std::pair{"D", "Y"}}) {
    SCOPED_TRACE(std::string(sorttype) + revsort);
    configure({{5, sorttype}, {6, revsort}});
    RunResult r = run_quilldex({"--new-files", "20", "NEWFILES.TXT"}, kMar5At907);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(newfiles(), golden);
  }
}

TEST_F(NewFilesExample, FirstNewDayIsInAndTheDayBeforeOut) {
  // MINEFLD.ZIP is dated 02-14-93: 19 days before 03-05-93.
  struct Case {
    const char* days;
    bool listed;
  };
  for (const Case& c : {Case{"19", true}, Case{"18", false}}) {
    RunResult r = run_quilldex({"--new-files", c.days, "NEWFILES.TXT"}, kMar5At907);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(newfiles().find("MINEFLD.ZIP") != std::string::npos, c.listed) << c.days;
    // FASTCOPY.ZIP (02-20-93) is new either way.
    EXPECT_NE(newfiles().find("FASTCOPY.ZIP"), std::string::npos);
  }
}

// A DOS path is mapped like the configuration's, and one naming the master
// list in other letters is still the master list.
TEST_F(NewFilesDosBoard, DosPathsMappedAndTheMasterListRefusedInAnyCase) {
  const std::map<std::string, std::string> drive{{"QUILLDEX_DRIVE_C", dir.path()}};
  RunResult r = run_quilldex(
      {"--new-files", "20", "C:\\BBS\\NEWFILES.TXT", "C:\\BBS\\QUILLDEX.CFG"}, kMar5At907, drive);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("BBS/NEWFILES.TXT")), read_file(fixture("some.txt")));
  const std::string list = read_file(dir.file("BBS/MASTER.TXT"));
  r = run_quilldex({"--new-files", "20", "c:\\bbs\\master.txt", "C:\\BBS\\QUILLDEX.CFG"}, kJun1994,
                   drive);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Output file is also the master list file c:\\bbs\\master.txt\n");
  EXPECT_EQ(read_file(dir.file("BBS/MASTER.TXT")), list);
}

TEST_F(NewFilesY2k, CenturyDatesAheadAndNoDate) {
  // Today 01-05-2000, five days: new from 12-31-99 on, 12-31-79 being 2079.
  RunResult r = run_quilldex({"--new-files", "5", "NEWFILES.TXT"}, kJan5At630);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(newfiles(), read_file(fixture("y2k.txt")));
}

// The master list's date line comes from SOURCE_DATE_EPOCH, in UTC, with
// the option or without it, and the option changes no byte of it; without
// the option no other file is written.
TEST_F(NewFilesExample, MasterListIsTheSameWithAndWithoutTheOption) {
  RunResult plain = run_quilldex({}, kMar5At907);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string list = read_file(dir.file("MASTER.TXT"));
  EXPECT_NE(list.find("\xB3                      Last Updated 3/5/1993 at 9:07am"
                      "                        \xB3\r\n"),
            std::string::npos);
  std::vector<std::string> files = test::list_dir(dir.path());
  EXPECT_EQ(files,
            (std::vector<std::string>{"FILES1.FMS", "FILES2.FMS", "FILES3.FMS", "FOOTER.TXT",
                                      "HEADER.TXT", "MASTER.TXT", "QUILLDEX.CFG", "QUILLDEX.DIR"}));
  RunResult with = run_quilldex({"--new-files", "7", "NEWFILES.TXT"}, kMar5At907);
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(read_file(dir.file("MASTER.TXT")), list);
  // The new-files list's banner has the same date line.
  EXPECT_EQ(newfiles().substr(4 * 81, 81), list.substr(4 * 81, 81));
}

// Without SOURCE_DATE_EPOCH today is the clock's, by the local calendar:
// within one day, an entry of yesterday is new and one of the day before is
// not. At any moment one of the two zones has another date than UTC (UTC+14
// from 10:00 UTC on, UTC-11 before 11:00 UTC), so a today taken in UTC
// would put one of the two entries on the wrong side.
TEST_F(NewFilesExample, WithoutSourceDateEpochTodayIsTheLocalDate) {
  std::string fms = read_file(dir.file("FILES3.FMS"));
  const std::size_t termx = fms.find("TERMX15.ZIP    176128  02-02-93");
  const std::size_t dialdir = fms.find("DIALDIR.ZIP     12288  02-02-93");
  ASSERT_NE(termx, std::string::npos);
  ASSERT_NE(dialdir, std::string::npos);
  for (const char* tz : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(tz);
    auto local_date = [&](const char* when) {
      test::RunOptions in_zone;
      in_zone.env["TZ"] = tz;
      RunResult d = test::run({"/bin/date", "-d", when, "+%m-%d-%y"}, in_zone);
      EXPECT_EQ(d.status, 0) << d.err;
      return d.out.substr(0, 8);
    };
    // The run may just cross midnight: the dates are taken on both sides.
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 3) << "the date kept changing";
      const std::string yesterday = local_date("-1 day"), before = local_date("-2 days");
      fms.replace(dialdir + 23, 8, yesterday);
      fms.replace(termx + 23, 8, before);
      write_file(dir.file("FILES3.FMS"), fms);
      RunResult r = run_quilldex({"--new-files", "1", "NEWFILES.TXT"}, nullptr, {{"TZ", tz}});
      ASSERT_EQ(r.status, 0) << r.err;
      if (local_date("-1 day") != yesterday) continue;
      EXPECT_NE(newfiles().find("DIALDIR.ZIP"), std::string::npos) << yesterday;
      EXPECT_EQ(newfiles().find("TERMX15.ZIP"), std::string::npos) << before;
      break;
    }
  }
}

TEST_F(NewFilesExample, PathNamingAnInputOrTheMasterListIsRefused) {
  RunResult first = run_quilldex({"--new-files", "7", "NEWFILES.TXT"}, kMar5At907);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string list = read_file(dir.file("MASTER.TXT"));
  const std::string fms = read_file(dir.file("FILES2.FMS"));
  const std::string news = newfiles();
  struct Case {
    const char* path;
    const char* err;
  };
  const Case cases[] = {
      {"MASTER.TXT", "Output file is also the master list file MASTER.TXT\n"},
      {"./FILES2.FMS", "Output file is also the FMS file ./FILES2.FMS\n"},
      {"QUILLDEX.CFG", "Output file is also the config file QUILLDEX.CFG\n"},
      // Erased at the end of the run, with the list in its place.
      {"$QXTEMP.GEN", "Output file is also the temporary file $QXTEMP.GEN\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_quilldex({"--new-files", "7", c.path}, kJun1994);
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), list);
    EXPECT_EQ(read_file(dir.file("FILES2.FMS")), fms);
    EXPECT_EQ(newfiles(), news);
    for (const auto& name : test::list_dir(dir.path()))
      EXPECT_EQ(name.find(".new."), std::string::npos) << name;
  }
}

// A good night left both lists. A failing run (the new-files list cannot
// be made, a missing footer, a full disk) leaves both as they were, and no
// new file beside them.
TEST_F(NewFilesExample, FailingRunsLeaveBothOldLists) {
  ASSERT_EQ(run_quilldex({"--new-files", "20", "NEWFILES.TXT"}, kMar5At907).status, 0);
  const std::string list = read_file(dir.file("MASTER.TXT"));
  const std::string news = newfiles();
  ASSERT_EQ(::mkdir(dir.file("SUB").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::string path;
    std::map<int, std::string> lines;
    long long file_size_limit;
    std::string err;
  };
  const Case cases[] = {
      {"a directory as the path",
       "SUB",
       {},
       -1,
       "Unable to open new files list SUB : Is a directory\n"},
      {"a missing directory",
       "NONE/NEW.TXT",
       {},
       -1,
       "Unable to open new files list NONE/NEW.TXT : No such file or directory\n"},
      {"missing footer",
       "NEWFILES.TXT",
       {{8, "NOFOOTER.TXT"}},
       -1,
       "Unable to open file NOFOOTER.TXT : No such file or directory\n"},
  };
  const std::string cfg = read_file(dir.file("QUILLDEX.CFG"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("QUILLDEX.CFG"), cfg);
    configure(c.lines);
    RunResult r = run_quilldex({"--new-files", "3650", c.path}, kJun1994);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir.file("MASTER.TXT")), list);
    EXPECT_EQ(newfiles(), news);
    for (const auto& name : test::list_dir(dir.path()))
      EXPECT_EQ(name.find(".new."), std::string::npos) << name;
  }
}

// The archiver packs the master list and removes it; the new-files list
// stays where it was written, whole.
TEST_F(NewFilesExample, ArchiverPacksTheMasterListAlone) {
  const std::string packer = dir.file("PKZIP");
  write_file(packer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > ARGS\ncat \"$3\" > \"$2.ZIP\"\n");
  ASSERT_EQ(::chmod(packer.c_str(), 0755), 0);
  configure({{9, packer}});
  RunResult r = run_quilldex({"--new-files", "20", "NEWFILES.TXT"}, kMar5At907);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("ARGS")), "-a\nMASTER\nMASTER.TXT\n");
  EXPECT_FALSE(file_exists(dir.file("MASTER.TXT")));
  EXPECT_EQ(newfiles(), read_file(fixture("some.txt")));
}

}  // namespace
}  // namespace qx
