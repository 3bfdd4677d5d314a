// The keyed sort of a section against the comparators themselves: for each
// of the four orders, every neighbour pair is in order by the comparator and
// each position holds a record equal to the one a sort by the comparator
// puts there. Every record has a line offset of its own, which tells which
// one a place is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quilldex/list/section_prep.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/records.h"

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
  SectionSort sort;
  for (const FileRecord& r : recs) sort.add(r);
  return sort.places(cmp);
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

}  // namespace
}  // namespace qx
