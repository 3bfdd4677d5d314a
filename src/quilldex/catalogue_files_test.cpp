// Reading the catalogue lines through the chain's files kept open, on the
// list's thread or read ahead by others, must give exactly what opening the
// file for every record gives: the whole master list of a generated board
// with TOP and non-TOP files, each record's lines,
// and the lines of files that shrank after the scan, with one positioned
// read per record in the usual case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "quilldex/catalogue_lines.h"
#include "quilldex/chain.h"
#include "quilldex/config.h"
#include "quilldex/dirfile.h"
#include "quilldex/fatal.h"
#include "quilldex/master_list.h"
#include "quilldex/scan.h"
#include "quilldex/tempfile.h"
#include "quilldex/workdir_test_util.h"
#include "support/board.h"

namespace qx {
namespace {

// The list without its date line, which holds the time of the run.
std::string without_date_line(const std::string& list) {
  std::size_t at = 0;
  for (int i = 0; i < 4 && at != std::string::npos; ++i) at = list.find('\n', at) + 1;
  std::size_t end = list.find('\n', at);
  EXPECT_NE(list.find("Last Updated", at), std::string::npos);
  return list.substr(0, at) + list.substr(end + 1);
}

// One run of quilldex's phases in process on the board in the working
// directory; between runs after the scan, before the list is written.
struct Phases {
  panel status = test::status_window();
  cfg config;
  dnode_list dirs;
  cnode_list codes;
  fmstab chain;
  std::int16_t reclen = 0;
  scan_totals totals;

  Phases() {
    panel settings;
    read_config("QUILLDEX.CFG", config, settings);
    read_dirfile(config.dirfile, dirs, status);
    build_codes(dirs, codes);
    create_tempfiles(codes, status);
    resolve_chain(config.fmsfile, chain, reclen);
    totals = scan_catalogue(chain, codes, status, config.listfile, config.rangelo, config.rangehi);
  }
  std::vector<filerec> records() const {
    std::vector<filerec> recs;
    for (const cnode& c : codes) EXPECT_TRUE(load_tempfile(c.code, recs));
    return recs;
  }
  std::string list(const ListOptions& lo) {
    write_master_list(dirs, codes, config, reclen, totals.files, totals.bytes, chain, status, lo);
    return without_date_line(test::read_file(config.listfile));
  }
};

// The three ways of reading the lines: opening the file for every record,
// the files kept open and read in the order of the files on the list's
// thread (each section one chunk), and the same read ahead by three threads
// in batches of 7 and chunks of 50 (many of each to every section).
enum class Reading { kReopen, kKeptOpen, kReadAhead };
ListOptions options(Reading how) {
  ListOptions lo;
  lo.reopen_per_record = how == Reading::kReopen;
  lo.read_threads = how == Reading::kReadAhead ? 3 : 0;
  lo.read_batch = 7;
  if (how == Reading::kReadAhead) lo.read_chunk = 50;
  return lo;
}
constexpr Reading kFaster[] = {Reading::kKeptOpen, Reading::kReadAhead};

std::string list_of(Reading how, const std::function<void()>& between = {}) {
  Phases ph;
  if (between) between();
  return ph.list(options(how));
}

test::BoardPlan small_board(char sorttype, char revsort) {
  test::BoardPlan plan;
  plan.entries = 3000;
  plan.dirs = 6;
  plan.files = 4;  // TOP, not TOP, TOP, not TOP
  plan.seed = 7;
  plan.sorttype = sorttype;
  plan.revsort = revsort;
  return plan;
}

// The lines of one record through an open reader per record, as the plain
// path reads them.
std::vector<std::string> reopened(const filerec& r, const fmstab& tab, int reclen) {
  std::vector<std::string> got;
  TextReader in(kCatalogueReadBuffer);
  EXPECT_TRUE(in.open(tab[static_cast<std::size_t>(r.fmsindex)].path));
  walk_entry_lines(in, r.lineoffset, tab[static_cast<std::size_t>(r.fmsindex)].topflag, reclen,
                   [&](std::string_view l, bool) { got.emplace_back(l); });
  return got;
}
std::vector<std::string> kept_open(const filerec& r, CatalogueFiles& files) {
  std::vector<std::string> got;
  files.walk(r, [&](std::string_view l, bool) { got.emplace_back(l); });
  return got;
}

TEST(CatalogueFiles, ListIsByteForByteThatOfReopeningPerRecord) {
  for (auto [sort, rev] : {std::pair{'A', 'N'}, std::pair{'D', 'Y'}}) {
    SCOPED_TRACE(std::string(1, sort) + rev);
    test::InScratchDir wd;
    test::BoardSummary sum = test::write_board(small_board(sort, rev), wd.dir().path());
    ASSERT_EQ(sum.top, (std::vector<bool>{true, false, true, false}));
    std::string plain = list_of(Reading::kReopen);
    for (Reading how : kFaster) EXPECT_EQ(list_of(how), plain);
    // A real list: every taken entry with its lines, far more than the boxes.
    EXPECT_GT(plain.size(), sum.listed * 60);
    EXPECT_EQ(plain.find("Uploaded"), std::string::npos) << "upload lines are never copied";
  }
}

TEST(CatalogueFiles, EveryRecordsLinesWithAboutOneReadEach) {
  test::InScratchDir wd;
  test::write_board(small_board('A', 'N'), wd.dir().path());
  Phases ph;
  std::vector<filerec> recs = ph.records();
  ASSERT_GT(recs.size(), 2500u);
  CatalogueFiles files(ph.chain, ph.reclen);
  std::size_t lines = 0;
  for (const filerec& r : recs) {
    std::vector<std::string> want = reopened(r, ph.chain, ph.reclen);
    ASSERT_EQ(kept_open(r, files), want) << r.name() << " at " << r.lineoffset;
    lines += want.size();
  }
  EXPECT_GT(lines, 2 * recs.size());  // continuation lines came along
  // Entries have up to four continuation lines: a window of six lines (the
  // entry, its run and the line that ends it) takes nearly every one in one
  // read.
  EXPECT_LE(files.fetches(), recs.size() + recs.size() / 20);
}

TEST(CatalogueFiles, FilesThatShrankAfterTheScanEndWalksQuietly) {
  test::InScratchDir wd;
  test::BoardSummary sum = test::write_board(small_board('A', 'N'), wd.dir().path());
  Phases ph;
  std::vector<filerec> recs = ph.records();
  CatalogueFiles files(ph.chain, ph.reclen);
  for (const filerec& r : recs) kept_open(r, files);  // every file open, windows used

  // FILES1 (TOP) cut inside a line, FILES2 (not TOP) at a line's start,
  // FILES3 emptied; FILES4 left whole.
  std::vector<std::string> before;
  for (const std::string& f : sum.fms_files) before.push_back(test::read_file(f));
  const std::int64_t cut[3] = {
      static_cast<std::int64_t>(before[0].size() / 2 + 37),
      static_cast<std::int64_t>(before[1].size() / 3 / ph.reclen * ph.reclen), 0};
  // The last walk in each file to be cut reads past the cut, so its window
  // holds bytes the file is about to lose; they must not come back.
  std::vector<filerec> order;
  for (std::size_t f = 0; f < 3; ++f) {
    for (const filerec& r : recs) {
      if (static_cast<std::size_t>(r.fmsindex) == f && r.lineoffset >= cut[f] + 3 * ph.reclen) {
        EXPECT_FALSE(kept_open(r, files).empty());
        order.push_back(r);
        break;
      }
    }
  }
  ASSERT_EQ(order.size(), 3u);
  order.insert(order.end(), recs.begin(), recs.end());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(::truncate(sum.fms_files[i].c_str(), cut[i]), 0);
  std::vector<std::set<std::string>> lines_before(before.size());
  for (std::size_t f = 0; f < before.size(); ++f) {
    for (std::size_t at = 0; at < before[f].size(); at += static_cast<std::size_t>(ph.reclen))
      lines_before[f].insert(before[f].substr(at, static_cast<std::size_t>(ph.reclen) - 2) + "\n");
  }

  std::size_t past_cut = 0, partial = 0;
  for (const filerec& r : order) {
    const auto f = static_cast<std::size_t>(r.fmsindex);
    std::vector<std::string> got = kept_open(r, files);
    ASSERT_EQ(got, reopened(r, ph.chain, ph.reclen)) << r.name() << " at " << r.lineoffset;
    if (f < 3 && r.lineoffset >= cut[f]) {
      EXPECT_TRUE(got.empty());
      ++past_cut;
    }
    // No garbage: whole lines are the file's lines, and a line without its
    // end is the start of the line the file was cut in.
    for (const std::string& l : got) {
      if (l.back() == '\n') {
        EXPECT_EQ(lines_before[f].count(l), 1u) << l;
      } else {
        ASSERT_LT(f, 3u);
        EXPECT_EQ(before[f].compare(static_cast<std::size_t>(cut[f]) - l.size(), l.size(), l), 0);
        ++partial;
      }
    }
  }
  EXPECT_GT(past_cut, recs.size() / 4);
  EXPECT_LE(partial, 1u);

  // The whole list phase over the shrunken files: no failure.
  std::string kept = ph.list(options(Reading::kReadAhead));
  EXPECT_FALSE(kept.empty());
}

TEST(CatalogueFiles, ShrunkenChainGivesTheSameListEveryWay) {
  test::InScratchDir wd;
  test::BoardSummary sum = test::write_board(small_board('D', 'N'), wd.dir().path());
  const auto half = static_cast<off_t>(test::read_file(sum.fms_files[0]).size() / 2 + 11);
  auto shrink = [&] {
    ASSERT_EQ(::truncate(sum.fms_files[0].c_str(), half), 0);
    ASSERT_EQ(::truncate(sum.fms_files[3].c_str(), 0), 0);
  };
  std::string plain = list_of(Reading::kReopen, shrink);
  for (Reading how : kFaster) {
    test::write_board(small_board('D', 'N'), wd.dir().path());
    EXPECT_EQ(list_of(how, shrink), plain);
  }
}

TEST(CatalogueFiles, MissingFileFailsAsReopeningDoes) {
  test::InScratchDir wd;
  test::write_board(small_board('A', 'N'), wd.dir().path());
  for (Reading how : {Reading::kReopen, Reading::kKeptOpen, Reading::kReadAhead}) {
    SCOPED_TRACE(static_cast<int>(how));
    Phases ph;
    ASSERT_EQ(::unlink("FILES2.FMS"), 0);
    try {
      ph.list(options(how));
      ADD_FAILURE() << "no failure";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Unable to open FMS file");
      EXPECT_EQ(e.argument, "FILES2.FMS");
    }
    test::write_board(small_board('A', 'N'), wd.dir().path());
  }
}

}  // namespace
}  // namespace qx
