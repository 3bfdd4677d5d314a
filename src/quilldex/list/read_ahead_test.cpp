// Lines read ahead on worker threads must be exactly those of walking each
// record on the list's thread, handed over in record order whatever the
// number of threads, the batch size and the chunk read in file order: records of TOP and non-TOP
// files in a shuffled order, repeated records, an offset past the end of its file, and a record too
// long for a job. A file that cannot be opened fails at the record that needs it; an exception from
// the caller leaves the reader usable.
#include "quilldex/list/read_ahead.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "support/support.h"
#include "support/workdir.h"

namespace qx {
namespace {

constexpr int kReclen = 80;  // 78 characters, CR LF

// A catalogue line of 78 characters: the text, blanks, a code.
std::string line(const std::string& text) {
  std::string l = text;
  l.resize(75, ' ');
  return l + "ABC\r\n";
}

struct Chain {
  FmsChain tab;
  std::vector<EntryPlace> places;  // every entry once, then shuffled with repeats
};

// TOP.FMS: each entry followed by 0-3 continuation lines (an upload line
// among them); entry 5 has enough to pass a job's budget. UP.FMS (not TOP):
// the continuation lines above each entry.
Chain write_chain() {
  Chain c;
  c.tab = {{"TOP.FMS", true}, {"UP.FMS", false}};
  std::string top, up;
  for (int i = 0; i < 40; ++i) {
    c.places.push_back({static_cast<std::int32_t>(top.size()), 0});
    top += line("FILE" + std::to_string(i) + ".ZIP  1234  01-02-93  Entry " + std::to_string(i));
    int more = i == 5 ? 4000 : i % 4;
    for (int k = 0; k < more; ++k) {
      std::string text = "   more about " + std::to_string(i);
      if (i == 5) text.resize(75, 'x');  // 4000 lines of 76 bytes: more than a job holds
      top += line(k == 1 ? "  Uploaded by someone" : text);
    }
  }
  for (int i = 0; i < 40; ++i) {
    for (int k = 0; k < i % 4; ++k) up += line("   above entry " + std::to_string(i));
    c.places.push_back({static_cast<std::int32_t>(up.size()), 1});
    up += line("UP" + std::to_string(i) + ".ARJ  99  03-04-93  Entry " + std::to_string(i));
  }
  test::write_file("TOP.FMS", top);
  test::write_file("UP.FMS", up);
  std::vector<EntryPlace> all = c.places;
  for (int r = 0; r < 5; ++r) c.places.insert(c.places.end(), all.begin(), all.end());
  c.places.push_back({static_cast<std::int32_t>(up.size() + 1000), 1});  // past the end
  std::mt19937 rng(3);
  std::shuffle(c.places.begin(), c.places.end(), rng);
  return c;
}

// What the list gets: "#j" before each record, then its lines, "*" marking
// the entry line.
using Trace = std::vector<std::string>;

Trace walked(CatalogueFiles& files, const std::vector<EntryPlace>& places) {
  Trace t;
  for (std::size_t j = 0; j < places.size(); ++j) {
    t.push_back(std::string("#").append(std::to_string(j)));
    FileRecord rec;
    rec.lineoffset = places[j].lineoffset;
    rec.fmsindex = places[j].fmsindex;
    files.walk(rec, [&t](std::string_view piece, bool entry) {
      std::string l = entry ? "*" : "";
      append_output_line(l, piece);
      t.push_back(l);
    });
  }
  return t;
}

// Appends to t as it goes, so a failure leaves what was given before it.
void read_ahead_into(ReadAhead& ahead, const std::vector<EntryPlace>& places, Trace& t) {
  ahead.for_each(
      places, [&t](std::size_t j) { t.push_back(std::string("#").append(std::to_string(j))); },
      [&t](std::string_view l, bool entry) {
        t.push_back(std::string(entry ? "*" : "").append(l));
      });
}
Trace read_ahead(ReadAhead& ahead, const std::vector<EntryPlace>& places) {
  Trace t;
  read_ahead_into(ahead, places, t);
  return t;
}

TEST(ReadAhead, GivesTheLinesOfWalkingEachRecordInOrder) {
  test::InScratchDir wd;
  Chain c = write_chain();
  CatalogueFiles plain(c.tab, kReclen);
  const Trace want = walked(plain, c.places);
  std::size_t text = 0;
  for (const std::string& l : want) text += l.size();
  ASSERT_GT(text, 6 * kReadAheadBytes);  // the long record, six times
  for (unsigned threads : {0u, 1u, 3u}) {
    for (std::size_t batch : {std::size_t{1}, std::size_t{7}, kReadAheadBatch}) {
      // Chunks of one record keep the list's order; larger ones read in
      // the order of the files, entries close together with one read.
      for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{50}, kReadAheadChunk}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, batch " + std::to_string(batch) +
                     ", chunk " + std::to_string(chunk));
        CatalogueFiles files(c.tab, kReclen);
        ReadAhead ahead(files, threads, batch, chunk);
        EXPECT_EQ(read_ahead(ahead, c.places), want);
        // The same reader again, for the next section.
        std::vector<EntryPlace> some(c.places.begin(), c.places.begin() + 20);
        EXPECT_EQ(read_ahead(ahead, some), walked(plain, some));
        EXPECT_TRUE(read_ahead(ahead, {}).empty());
      }
    }
  }
}

TEST(ReadAhead, FailsAtTheRecordWhoseFileCannotBeOpened) {
  test::InScratchDir wd;
  Chain c = write_chain();
  c.tab.push_back({"GONE.FMS", true});
  c.places.insert(c.places.begin() + 50, EntryPlace{0, 2});
  c.places.push_back({0, 7});  // no file of the chain: never reached
  CatalogueFiles plain(c.tab, kReclen);
  const Trace want =
      walked(plain, std::vector<EntryPlace>(c.places.begin(), c.places.begin() + 50));
  for (std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{50}, kReadAheadBatch}) {
    for (std::size_t chunk : {std::size_t{7}, std::size_t{50}, kReadAheadChunk}) {
      SCOPED_TRACE("batch " + std::to_string(batch) + ", chunk " + std::to_string(chunk));
      CatalogueFiles files(c.tab, kReclen);
      ReadAhead ahead(files, 2, batch, chunk);
      Trace got;
      try {
        read_ahead_into(ahead, c.places, got);
        ADD_FAILURE() << "no failure";
      } catch (const FatalError& e) {
        EXPECT_EQ(e.message, "Unable to open FMS file");
        EXPECT_EQ(e.argument, "GONE.FMS");
        EXPECT_EQ(e.err, ENOENT);
      }
      // Every record before it was given, and nothing after.
      EXPECT_EQ(got, want);
    }
  }
}

TEST(ReadAhead, ExceptionFromTheCallerLeavesTheReaderUsable) {
  test::InScratchDir wd;
  Chain c = write_chain();
  CatalogueFiles plain(c.tab, kReclen);
  CatalogueFiles files(c.tab, kReclen);
  ReadAhead ahead(files, 3, 4, 9);
  struct Stop {};
  std::size_t seen = 0;
  EXPECT_THROW(ahead.for_each(
                   c.places,
                   [&seen](std::size_t j) {
                     if (j == 30) throw Stop{};
                     ++seen;
                   },
                   [](std::string_view, bool) {}),
               Stop);
  EXPECT_EQ(seen, 30u);
  EXPECT_EQ(read_ahead(ahead, c.places), walked(plain, c.places));
}

// The threads of this process, by id.
std::vector<std::string> tasks() {
  std::vector<std::string> ids = test::list_dir("/proc/self/task");
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The workers hold back SIGINT, SIGTERM, SIGHUP and SIGQUIT, so a
// terminating signal is handled on the list's thread alone.
TEST(ReadAhead, WorkersNeverTakeATerminatingSignal) {
  test::ScratchDir dir;
  test::write_file(dir.file("A.FMS"), "\\FMS\r\n");
  FmsChain tab = {{dir.file("A.FMS"), true}};
  CatalogueFiles files(tab, 7);
  const std::vector<std::string> before = tasks();
  ReadAhead ahead(files, 3);
  std::vector<std::string> workers;
  for (const std::string& id : tasks())
    if (!std::binary_search(before.begin(), before.end(), id)) workers.push_back(id);
  ASSERT_EQ(workers.size(), 3u);
  const unsigned long long terminating =
      1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1) | 1ull << (SIGHUP - 1) | 1ull << (SIGQUIT - 1);
  for (const std::string& id : workers) {
    std::string status = test::read_file("/proc/self/task/" + id + "/status");
    std::size_t at = status.find("SigBlk:");
    ASSERT_NE(at, std::string::npos);
    unsigned long long blocked = std::stoull(status.substr(at + 7), nullptr, 16);
    EXPECT_EQ(blocked & terminating, terminating) << "worker " << id;
  }
  // The list's own thread keeps its mask.
  sigset_t mine;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mine), 0);
  EXPECT_FALSE(sigismember(&mine, SIGTERM));
}

// The order of the files is that of sorting by file and offset, places
// that are equal in their given order: tables of small and large offsets
// (past 32 bits, up to the largest a record can hold), one file and many,
// repeats, and places no record gives (negative, or too wide for one key).
TEST(FileOrder, SortsByFileThenOffsetKeepingTiesInOrder) {
  std::mt19937_64 rng(11);
  auto expected = [](const std::vector<EntryPlace>& p) {
    std::vector<std::uint32_t> o(p.size());
    for (std::size_t i = 0; i < o.size(); ++i) o[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(o.begin(), o.end(), [&](std::uint32_t a, std::uint32_t b) {
      return p[a].fmsindex != p[b].fmsindex ? p[a].fmsindex < p[b].fmsindex
                                            : p[a].lineoffset < p[b].lineoffset;
    });
    return o;
  };
  struct Case {
    std::size_t n;
    std::int64_t max_offset;  // offsets drawn from [0, max_offset]
    int files;
    bool repeats;
  };
  const Case cases[] = {
      {0, 0, 1, false},
      {1, 100, 1, false},
      {50, 0, 1, true},  // every place the same
      {3000, 5'000'000, 4, false},
      {3000, 2000, 3, true},
      {3000, std::int64_t{1} << 40, 50, true},
      {3000, kMaxLineOffset, 2, true},
      {3000, INT64_MAX, 1, true},
      {3000, INT64_MAX, 2, true},  // a key of file and offset would not fit
  };
  FileOrder order;  // the same sorter for every case, as for the chunks of a run
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " places, offsets to " + std::to_string(c.max_offset) +
                 ", " + std::to_string(c.files) + " files");
    std::vector<EntryPlace> p;
    for (std::size_t i = 0; i < c.n; ++i) {
      if (c.repeats && i > 0 && rng() % 4 == 0) {
        p.push_back(p[rng() % p.size()]);
        continue;
      }
      auto offset =
          static_cast<std::int64_t>(rng() % (static_cast<std::uint64_t>(c.max_offset) + 1));
      if (c.max_offset > 0 && i % 7 == 0) offset = c.max_offset;  // the widest offset is used
      p.push_back({offset, static_cast<std::int16_t>(rng() % static_cast<unsigned>(c.files))});
    }
    std::span<const std::uint32_t> got = order.sort(p);
    EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), expected(p));
  }
  std::vector<EntryPlace> negative = {{5, 1}, {-3, 1}, {7, 0}, {-3, 1}, {0, -1}};
  std::span<const std::uint32_t> got = order.sort(negative);
  EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), expected(negative));
}

}  // namespace
}  // namespace qx
