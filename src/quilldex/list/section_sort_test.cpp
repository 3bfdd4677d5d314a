// The keyed sort of a section against the comparators themselves: for each
// of the four orders, every neighbour pair is in order by the comparator and
// each position holds a record equal to the one a sort by the comparator
// puts there. Every record has a line offset of its own, which tells which
// one a place is. Sorted in runs, a section gives exactly the places of one
// sort in memory, or says it cannot.
#include "quilldex/list/section_sort.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"
#include "support/workdir.h"

namespace qx {
namespace {

FileRecord make(const std::string& name, std::int32_t date, std::int32_t offset) {
  FileRecord r;
  std::copy(name.begin(), name.end(), r.filename.begin());
  r.filedate = date;
  r.lineoffset = offset;
  return r;
}

std::vector<FileRecord> records() {
  // Names that begin one another, differ in case or only past byte 8, hold
  // bytes above 0x7F, and repeat; dates equal, negative and far apart.
  std::vector<FileRecord> recs = {
      make("ABC", 930101, 0),
      make("ABC.ZIP", 930101, 1),
      make("abc", 930101, 2),
      make("B.ZIP", 101, 3),
      make("a.ZIP", 991231, 4),
      make("ABCDEFGH.ZIP", 5, 5),
      make("ABCDEFGH.ZIQ", 5, 6),
      make("ABCDEFGH.ZI", 5, 7),
      make("\x80X", -7, 8),
      make("\xFF", 2147483647, 9),
      make("A", -2147483647 - 1, 10),
      make("ABC", 930101, 11),
      make("ZZZZZZZZ.ZZZ", 930101, 12),
      make("", 0, 13),
      // Names of 13 bytes, with no terminator, that differ only in the last.
      make("ABCDEFGHIJKLM", 5, 14),
      make("ABCDEFGHIJKLN", 5, 15),
      make("ABCDEFGHIJKL\x80", 5, 16),
      make("ABCDEFGHIJKL", 5, 17),
  };
  std::uint64_t s = 42;
  const char chars[] = "AB.Zab\x7f\x80";
  for (int i = 0; i < 400; ++i) {
    std::string n;
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    for (unsigned k = 0; k < 1 + (s >> 60) % 12; ++k) n += chars[(s >> (8 + 3 * k)) % 8];
    recs.push_back(make(n, static_cast<std::int32_t>((s >> 20) % 5) * 100 - 200, 100 + i));
  }
  return recs;
}

std::vector<EntryPlace> section_places(const std::vector<FileRecord>& recs, RecordOrder cmp) {
  SectionSort sort(cmp, 0);
  for (const FileRecord& r : recs) sort.add(r);
  bool ok = false;
  std::vector<EntryPlace> places;
  SortedPlaces sorted = sort.finish(ok);
  EXPECT_TRUE(ok);
  sorted.take(sorted.left(), places);
  return places;
}

// The records at the places of the section's sort, in its order.
std::vector<const FileRecord*> section_order(const std::vector<FileRecord>& recs, RecordOrder cmp) {
  std::map<std::int32_t, const FileRecord*> by_offset;
  for (const FileRecord& r : recs) by_offset[r.lineoffset] = &r;
  EXPECT_EQ(by_offset.size(), recs.size()) << "offsets tell the records apart";
  std::vector<const FileRecord*> order;
  for (const EntryPlace& p : section_places(recs, cmp)) order.push_back(by_offset.at(p.lineoffset));
  return order;
}

// The records sorted by the comparator itself.
std::vector<const FileRecord*> compared_order(const std::vector<FileRecord>& recs,
                                              RecordOrder cmp) {
  std::vector<const FileRecord*> order;
  for (const FileRecord& r : recs) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(),
                   [cmp](const FileRecord* a, const FileRecord* b) { return cmp(*a, *b) < 0; });
  return order;
}

TEST(SectionOrder, SameOrderAsTheComparators) {
  const std::vector<FileRecord> recs = records();
  for (RecordOrder cmp : {cmp_name, cmp_name_rev, cmp_date, cmp_date_rev}) {
    std::vector<const FileRecord*> got = section_order(recs, cmp);
    std::vector<const FileRecord*> want = compared_order(recs, cmp);
    ASSERT_EQ(got.size(), recs.size());
    std::set<const FileRecord*> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), recs.size()) << "each record once";
    for (std::size_t j = 0; j < got.size(); ++j) {
      EXPECT_EQ(cmp(*got[j], *want[j]), 0) << j;
      if (j > 0) {
        EXPECT_LE(cmp(*got[j - 1], *got[j]), 0) << got[j - 1]->name() << " " << got[j]->name();
      }
    }
  }
}

TEST(SectionOrder, ReversedOrdersAreTheExactReverse) {
  // No two records compare equal under the date orders.
  std::vector<FileRecord> recs = {make("B", 5, 0), make("A", 5, 1), make("A", 4, 2),
                                  make("AB", 5, 3)};
  auto offsets = [&](RecordOrder cmp) {
    std::vector<std::int32_t> o;
    for (const FileRecord* r : section_order(recs, cmp)) o.push_back(r->lineoffset);
    return o;
  };
  EXPECT_EQ(offsets(cmp_date), (std::vector<std::int32_t>{2, 1, 3, 0}));
  EXPECT_EQ(offsets(cmp_date_rev), (std::vector<std::int32_t>{0, 3, 1, 2}));
}

TEST(SectionOrder, FourOrdersOfAFewNames) {
  const std::vector<FileRecord> recs = {make("c.ZIP", 930301, 0), make("B.ZIP", 930301, 1),
                                        make("A.ZIP", 101, 2), make("D.ZIP", 991231, 3)};
  auto names = [&](RecordOrder cmp) {
    std::vector<std::string> r;
    for (const FileRecord* p : section_order(recs, cmp)) r.emplace_back(p->name());
    return r;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(cmp_date), (V{"A.ZIP", "B.ZIP", "c.ZIP", "D.ZIP"}));
  EXPECT_EQ(names(cmp_date_rev), (V{"D.ZIP", "c.ZIP", "B.ZIP", "A.ZIP"}));
  EXPECT_EQ(names(cmp_name), (V{"A.ZIP", "B.ZIP", "D.ZIP", "c.ZIP"}));
  EXPECT_EQ(names(cmp_name_rev), (V{"c.ZIP", "D.ZIP", "B.ZIP", "A.ZIP"}));
}

TEST(SectionOrder, PlacesKeepEveryOffsetAndFile) {
  // Offsets across the 32-bit boundary up to the largest a record holds,
  // and every file index of a full chain; the names give the order.
  const std::int64_t offsets[] = {0,          1,           0x7FFFFFFF,    0x80000000,
                                  0xFFFFFFFF, 0x100000000, 0x123456789AB, kMaxLineOffset};
  std::vector<FileRecord> recs;
  for (std::size_t i = 0; i < std::size(offsets); ++i) {
    for (std::size_t f = 0; f < kMaxChain; f += 7) {
      FileRecord r = make(std::to_string(1000 + recs.size()), 0, 0);
      r.lineoffset = offsets[i];
      r.fmsindex = static_cast<std::int16_t>(f);  // 0, 7, ... 49
      recs.push_back(r);
    }
  }
  const std::vector<EntryPlace> places = section_places(recs, cmp_name_rev);
  ASSERT_EQ(places.size(), recs.size());
  for (std::size_t j = 0; j < places.size(); ++j) {
    const FileRecord& r = recs[recs.size() - 1 - j];
    EXPECT_EQ(places[j].lineoffset, r.lineoffset) << j;
    EXPECT_EQ(places[j].fmsindex, r.fmsindex) << j;
  }
}

// Unnamed files of the working directory this process holds open.
std::size_t unnamed_files_here() {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return 0;
  std::size_t n = 0;
  for (const std::string& fd : test::list_dir("/proc/self/fd")) {
    char to[4096];
    ssize_t len = ::readlink(("/proc/self/fd/" + fd).c_str(), to, sizeof to);
    std::string target(to, len > 0 ? static_cast<std::size_t>(len) : 0);
    if (target.rfind(std::string(cwd) + "/", 0) == 0 && target.ends_with(" (deleted)")) ++n;
  }
  return n;
}

std::vector<std::int64_t> offsets_of(const std::vector<EntryPlace>& places) {
  std::vector<std::int64_t> o;
  for (const EntryPlace& p : places) o.push_back(p.lineoffset * 100 + p.fmsindex);
  return o;
}

// The places of a sort of recs in runs of run keys, taken piece at a time;
// held: whether an unnamed file stayed open until they were all taken.
std::vector<EntryPlace> places_in_runs(const std::vector<FileRecord>& recs, RecordOrder cmp,
                                       std::size_t run, bool& ok, std::size_t piece,
                                       bool* held = nullptr) {
  SectionSort sort(cmp, run);
  sort.reserve(recs.size());
  for (const FileRecord& r : recs) sort.add(r);
  SortedPlaces sorted = sort.finish(ok);
  std::vector<EntryPlace> places;
  if (!ok) return places;
  EXPECT_EQ(sorted.left(), recs.size());
  if (held) *held = unnamed_files_here() == 1;
  while (sorted.left() > 0) {
    const std::size_t before = places.size(), left = sorted.left();
    sorted.take(piece, places);
    EXPECT_EQ(places.size() - before, std::min(piece, left));
  }
  EXPECT_EQ(unnamed_files_here(), 0u) << "the file goes once every place is taken";
  return places;
}

// Records whose names all differ, in a scrambled order, of every file.
std::vector<FileRecord> distinct_records(std::size_t n) {
  std::vector<FileRecord> recs;
  std::uint64_t s = 99;
  for (std::size_t i = 0; i < n; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    FileRecord r = make(std::to_string(s % 1000003 * 1000 + i),
                        static_cast<std::int32_t>(s >> 40) % 7, static_cast<std::int32_t>(i));
    r.fmsindex = static_cast<std::int16_t>(i % kMaxChain);
    recs.push_back(r);
  }
  return recs;
}

TEST(SectionSort, RunsMergeToTheOrderOfOneSort) {
  test::InScratchDir wd;
  const std::vector<FileRecord> recs = distinct_records(1000);
  for (RecordOrder cmp : {cmp_name, cmp_name_rev, cmp_date, cmp_date_rev}) {
    const std::vector<std::int64_t> want = offsets_of(section_places(recs, cmp));
    for (std::size_t run : {1, 7, 64, 999, 1000, 5000}) {
      SCOPED_TRACE("run " + std::to_string(run));
      bool ok = false, held = false;
      std::vector<EntryPlace> got = places_in_runs(recs, cmp, run, ok, 333, &held);
      ASSERT_TRUE(ok);
      EXPECT_EQ(offsets_of(got), want);
      EXPECT_EQ(held, run < recs.size()) << "sorted in runs when larger than one";
    }
  }
}

TEST(SectionSort, EqualRecordsGiveTheOrderOfOneSortOrNone) {
  test::InScratchDir wd;
  struct Case {
    const char* what;
    std::size_t copy_from, copy_to;  // recs[copy_to] gets the name of recs[copy_from]
    bool ok;
  };
  // Runs of 100: equal names in the first run are seen there, and the
  // section goes on in memory; anywhere else only the whole merge can tell.
  const Case cases[] = {
      {"within the first run", 10, 90, true},
      {"across runs", 10, 150, false},
      {"within a later run", 210, 290, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FileRecord> recs = distinct_records(350);
    for (FileRecord& r : recs) r.filedate = 0;
    recs[c.copy_to].filename = recs[c.copy_from].filename;
    for (RecordOrder cmp : {cmp_name, cmp_date_rev}) {
      bool ok = false, held = true;
      std::vector<EntryPlace> got = places_in_runs(recs, cmp, 100, ok, 50, &held);
      ASSERT_EQ(ok, c.ok);
      if (ok) {
        EXPECT_EQ(offsets_of(got), offsets_of(section_places(recs, cmp)));
        EXPECT_FALSE(held) << "sorted in memory";
      }
      EXPECT_EQ(unnamed_files_here(), 0u);
    }
  }
}

TEST(SectionSort, RecordsDroppedFromAWrittenRunLeaveNoOrder) {
  test::InScratchDir wd;
  const std::vector<FileRecord> recs = distinct_records(30);
  auto sorted_after_drop = [&](std::size_t keep, bool& ok) {
    SectionSort sort(cmp_name, 8);
    for (const FileRecord& r : recs) sort.add(r);
    sort.drop_from(keep);
    EXPECT_EQ(sort.size(), keep);
    std::vector<EntryPlace> places;
    SortedPlaces sorted = sort.finish(ok);
    if (ok) sorted.take(sorted.left(), places);
    return places;
  };
  bool ok = true;
  sorted_after_drop(20, ok);  // records 20-23 are in the third run
  EXPECT_FALSE(ok);
  // Records only of the keys still held: the rest merge as before.
  std::vector<EntryPlace> got = sorted_after_drop(25, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(offsets_of(got),
            offsets_of(section_places(std::vector<FileRecord>(recs.begin(), recs.begin() + 25),
                                      cmp_name)));
}

}  // namespace
}  // namespace qx
