// Reading the catalogue lines through the chain's files kept open must give
// exactly what opening the file for every record and reading it plainly
// gives: each record's lines of a generated board with TOP and non-TOP
// files, with one positioned read per record in the usual case, and the
// lines of files that shrank after the scan. Read ahead by other threads,
// or with its sections sorted in runs, the whole master list is byte for
// byte the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "quilldex/list/catalogue_lines.h"
#include "quilldex/list/master_list.h"
#include "quilldex/run.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/scan.h"
#include "quilldex/scan/tempfile.h"
#include "quilldex/setup/config.h"
#include "quilldex/setup/dirfile.h"
#include "screen/screen.h"
#include "support/board.h"
#include "support/workdir.h"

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

// The ways of reading the lines: the files kept open and read in the
// order of the files on the list's thread (each section one chunk); the
// same read ahead by three threads in batches of 7 and chunks of 50 (many
// of each to every section); and that with the sections sorted in runs of
// 40 records, on the list's thread or a thread of their own.
enum class Reading { kKeptOpen, kReadAhead, kInRuns, kInRunsOnOneThread };
ListOptions options(Reading how) {
  ListOptions lo;
  lo.read_threads = how == Reading::kKeptOpen || how == Reading::kInRunsOnOneThread ? 0 : 3;
  lo.read_batch = 7;
  if (how != Reading::kKeptOpen) lo.read_chunk = 50;
  if (how == Reading::kInRuns || how == Reading::kInRunsOnOneThread) lo.sort_run = 40;
  return lo;
}

// Every record the scan put in the temporary files.
std::vector<FileRecord> records(const Catalogue& cat) {
  std::vector<FileRecord> recs;
  for (const Code& c : cat.codes) EXPECT_TRUE(test::load_tempfile_into(c.code, recs));
  return recs;
}

// One run of quilldex in process on the board in the working directory,
// the lines read as how says; between runs after the scan, before the list
// is written. The list without its date line.
std::string list_of(Reading how, const std::function<void(const Catalogue&)>& between = {}) {
  Screen screen;
  RunOptions opts;
  opts.list = options(how);
  std::string listfile;
  opts.after_scan = [&](const Config& config, const Catalogue& cat) {
    listfile = config.listfile;
    if (between) between(cat);
  };
  run_phases("QUILLDEX.CFG", screen, opts);
  return without_date_line(test::read_file(listfile));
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

// The lines of one record read the plain way, as a reference: the file
// opened for the record and read with the sequential text reader, the entry
// line at its offset, then the continuation lines below it (TOP file) or
// above it, reclen bytes before the start of each line read, upload lines
// passed over.
std::vector<std::string> reopened(const FileRecord& r, const FmsChain& tab, int reclen) {
  std::vector<std::string> got;
  const FmsFile& f = tab[static_cast<std::size_t>(r.fmsindex)];
  TextReader in(4096);
  EXPECT_TRUE(in.open(f.path));
  if (!in.seek(r.lineoffset)) return got;
  std::string_view line = in.read_piece();
  if (line.empty()) return got;
  got.emplace_back(line);
  for (std::int64_t above = r.lineoffset;;) {
    if (!f.topflag) {
      if (reclen <= 0 || above - reclen < 0) break;
      above -= reclen;
      in.seek(above);
    }
    line = in.read_piece();
    if (line.empty() || line[0] != ' ') break;
    if (line.substr(0, 10) != "  Uploaded") got.emplace_back(line);
  }
  return got;
}

std::vector<std::string> kept_open(const FileRecord& r, CatalogueFiles& files) {
  std::vector<std::string> got;
  files.walk(r, [&](std::string_view l, bool) { got.emplace_back(l); });
  return got;
}

TEST(CatalogueFiles, ListIsByteForByteTheSameReadAhead) {
  for (auto [sort, rev] : {std::pair{'A', 'N'}, std::pair{'D', 'Y'}}) {
    SCOPED_TRACE(std::string(1, sort) + rev);
    test::InScratchDir wd;
    test::BoardSummary sum = test::write_board(small_board(sort, rev), wd.dir().path());
    ASSERT_EQ(sum.top, (std::vector<bool>{true, false, true, false}));
    std::string plain = list_of(Reading::kKeptOpen);
    EXPECT_EQ(list_of(Reading::kReadAhead), plain);
    EXPECT_EQ(list_of(Reading::kInRuns), plain);
    EXPECT_EQ(list_of(Reading::kInRunsOnOneThread), plain);
    // A real list: every taken entry with its lines, far more than the boxes.
    EXPECT_GT(plain.size(), sum.listed * 60);
    EXPECT_EQ(plain.find("Uploaded"), std::string::npos) << "upload lines are never copied";
  }
}

TEST(CatalogueFiles, EveryRecordsLinesWithAboutOneReadEach) {
  test::InScratchDir wd;
  test::write_board(small_board('A', 'N'), wd.dir().path());
  list_of(Reading::kKeptOpen, [](const Catalogue& ph) {
    std::vector<FileRecord> recs = records(ph);
    ASSERT_GT(recs.size(), 2500u);
    std::vector<std::vector<std::string>> want;
    std::size_t lines = 0;
    for (const FileRecord& r : recs) {
      want.push_back(reopened(r, ph.chain, ph.reclen));
      lines += want.back().size();
    }
    EXPECT_GT(lines, 2 * recs.size());  // continuation lines came along
    CatalogueFiles files(ph.chain, ph.reclen);
    for (std::size_t f = 0; f < ph.chain.size(); ++f) files.open_file(static_cast<std::int16_t>(f));
    std::vector<std::vector<std::string>> got;
    got.reserve(recs.size());
    test::ReadCount count;
    for (const FileRecord& r : recs) got.push_back(kept_open(r, files));
    const std::uint64_t reads = count.reads();
    for (std::size_t k = 0; k < recs.size(); ++k)
      ASSERT_EQ(got[k], want[k]) << recs[k].name() << " at " << recs[k].lineoffset;
    // Entries have up to four continuation lines: a window of six lines (the
    // entry, its run and the line that ends it) takes nearly every one in one
    // read.
    EXPECT_LE(reads, recs.size() + recs.size() / 20);
  });
}

TEST(CatalogueFiles, FilesThatShrankAfterTheScanEndWalksQuietly) {
  test::InScratchDir wd;
  test::BoardSummary sum = test::write_board(small_board('A', 'N'), wd.dir().path());
  // The whole list phase over the shrunken files, read ahead: no failure.
  std::string kept = list_of(Reading::kReadAhead, [&](const Catalogue& ph) {
    std::vector<FileRecord> recs = records(ph);
    CatalogueFiles files(ph.chain, ph.reclen);
    for (const FileRecord& r : recs) kept_open(r, files);  // every file open, windows used

    // FILES1 (TOP) cut inside a line, FILES2 (not TOP) at a line's start,
    // FILES3 emptied; FILES4 left whole.
    std::vector<std::string> before;
    for (const std::string& f : sum.fms_files) before.push_back(test::read_file(f));
    const std::int64_t cut[3] = {
        static_cast<std::int64_t>(before[0].size() / 2 + 37),
        static_cast<std::int64_t>(before[1].size() / 3 / ph.reclen * ph.reclen), 0};
    // The last walk in each file to be cut reads past the cut, so its window
    // holds bytes the file is about to lose; they must not come back.
    std::vector<FileRecord> order;
    for (std::size_t f = 0; f < 3; ++f) {
      for (const FileRecord& r : recs) {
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
        lines_before[f].insert(before[f].substr(at, static_cast<std::size_t>(ph.reclen) - 2) +
                               "\n");
    }

    std::size_t past_cut = 0, partial = 0;
    for (const FileRecord& r : order) {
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
  });
  EXPECT_FALSE(kept.empty());
}

TEST(CatalogueFiles, ShrunkenChainGivesTheSameListEveryWay) {
  test::InScratchDir wd;
  test::BoardSummary sum = test::write_board(small_board('D', 'N'), wd.dir().path());
  const auto half = static_cast<off_t>(test::read_file(sum.fms_files[0]).size() / 2 + 11);
  auto shrink = [&](const Catalogue&) {
    ASSERT_EQ(::truncate(sum.fms_files[0].c_str(), half), 0);
    ASSERT_EQ(::truncate(sum.fms_files[3].c_str(), 0), 0);
  };
  std::string plain = list_of(Reading::kKeptOpen, shrink);
  test::write_board(small_board('D', 'N'), wd.dir().path());
  EXPECT_EQ(list_of(Reading::kReadAhead, shrink), plain);
}

TEST(CatalogueFiles, MissingFileFailsAsReopeningDoes) {
  test::InScratchDir wd;
  test::write_board(small_board('A', 'N'), wd.dir().path());
  for (Reading how : {Reading::kKeptOpen, Reading::kReadAhead}) {
    SCOPED_TRACE(static_cast<int>(how));
    try {
      list_of(how, [](const Catalogue&) { ASSERT_EQ(::unlink("FILES2.FMS"), 0); });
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
