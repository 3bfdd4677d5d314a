// Lines read ahead on worker threads must be exactly those of walking each
// record on the list's thread, handed over in record order and section by
// section whatever the number of threads, the batch size, the chunk read in
// file order and the sections queued ahead: records of TOP and non-TOP
// files in a shuffled order, repeated records, an offset past the end of
// its file, and a record too long for a job. A file that cannot be opened
// fails at the record that needs it; an exception from the caller leaves
// the reader usable.
#include "quilldex/list/read_ahead.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
// Hands over the next queued section.
void hand_over_into(ReadAhead& ahead, Trace& t) {
  ahead.for_each(
      [&t](std::size_t j, EntryPlace) { t.push_back(std::string("#").append(std::to_string(j))); },
      [&t](std::string_view l, bool entry) {
        t.push_back(std::string(entry ? "*" : "").append(l));
      });
}
void read_ahead_into(ReadAhead& ahead, const std::vector<EntryPlace>& places, Trace& t) {
  ahead.queue(places);
  hand_over_into(ahead, t);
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

// Sections queued ahead, as the list queues them (one ahead, or several),
// come one per for_each, each with the lines of walking its records, while
// chunks smaller and larger than a section run on from one into the next.
TEST(ReadAhead, SectionsQueuedAheadComeOneAtATime) {
  test::InScratchDir wd;
  Chain c = write_chain();
  CatalogueFiles plain(c.tab, kReclen);
  std::vector<std::vector<EntryPlace>> sections;
  for (std::size_t from = 0, size = 3; from < c.places.size(); from += size, size = size * 2 + 1) {
    const std::size_t to = std::min(c.places.size(), from + size);
    sections.emplace_back(c.places.begin() + from, c.places.begin() + to);
    if (sections.size() == 2) sections.emplace_back();  // a section with no records
  }
  ASSERT_GE(sections.size(), 5u);
  for (unsigned threads : {0u, 2u}) {
    for (std::size_t chunk : {std::size_t{5}, std::size_t{40}, kReadAheadChunk}) {
      for (std::size_t ahead_by : {std::size_t{1}, sections.size()}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, chunk " + std::to_string(chunk) +
                     ", queued " + std::to_string(ahead_by) + " ahead");
        CatalogueFiles files(c.tab, kReclen);
        ReadAhead ahead(files, threads, 7, chunk);
        std::size_t queued = 0;
        for (std::size_t s = 0; s < sections.size(); ++s) {
          while (queued < sections.size() && queued <= s + ahead_by)
            ahead.queue(sections[queued++]);
          Trace got;
          hand_over_into(ahead, got);
          EXPECT_EQ(got, walked(plain, sections[s])) << "section " << s;
        }
        EXPECT_EQ(ahead.unread(), 0u);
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
  // A section before the failing one, handed over whole although the
  // failure is met while it is read.
  const std::vector<EntryPlace> before(c.places.begin() + 60, c.places.begin() + 90);
  const Trace want_before = walked(plain, before);
  const Trace want =
      walked(plain, std::vector<EntryPlace>(c.places.begin(), c.places.begin() + 50));
  for (std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{50}, kReadAheadBatch}) {
    for (std::size_t chunk : {std::size_t{7}, std::size_t{50}, kReadAheadChunk}) {
      SCOPED_TRACE("batch " + std::to_string(batch) + ", chunk " + std::to_string(chunk));
      CatalogueFiles files(c.tab, kReclen);
      ReadAhead ahead(files, 2, batch, chunk);
      ahead.queue(before);
      ahead.queue(c.places);
      Trace got;
      hand_over_into(ahead, got);
      EXPECT_EQ(got, want_before);
      got.clear();
      try {
        hand_over_into(ahead, got);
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
  ahead.queue(c.places);
  ahead.queue(c.places);  // dropped with the section that failed
  EXPECT_THROW(ahead.for_each(
                   [&seen](std::size_t j, EntryPlace) {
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

// Workers for a chunk: enough to read it (with a quarter to spare) while
// one is handed over, at least one, at most those there are; none without
// workers, all when the handover took no time to go by.
TEST(WorkersNeeded, ReadTimeOverHandoverWithAMargin) {
  using std::chrono::microseconds;
  struct Case {
    long read_us, handed_us;
    unsigned threads, want;
  };
  const Case cases[] = {
      {1000, 1000, 4, 2},  // 1.25 of a handover: one is not enough
      {800, 1000, 4, 1},  {800, 0, 4, 4},     {30000, 3000, 4, 4},
      {0, 1000, 4, 1},    {5000, 1000, 0, 0}, {2300, 1000, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.read_us) + " us read, " + std::to_string(c.handed_us) +
                 " us handed, " + std::to_string(c.threads) + " threads");
    EXPECT_EQ(workers_needed(microseconds(c.read_us), microseconds(c.handed_us), c.threads),
              c.want);
  }
}

}  // namespace
}  // namespace qx
