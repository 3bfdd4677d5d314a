// The walks for the outputs' counts.
#include "support/walks.h"

#include "quilldex/run_clock.h"

namespace qx::test {
namespace {

// Feeds a ListSink a small fixed list, as a sequence of begin, sections with their entries, and
// totals. walk() makes the calls, and Steps says which are left out, repeated or given another
// number. whole_walk() passes the default Steps, while faulty_walks() returns callables that each
// change one field. The clock, chain and directories are built on first use and kept, so
// references to them stay valid between walks.
const RunClock& walk_clock() {
  static const RunClock c = clock_at(733665600, true);  // 1993-04-01 12:00 UTC
  return c;
}

const FmsChain& walk_chain() {
  static const FmsChain c = [] {
    FmsChain chain(2);
    chain[0].path = "ONE.FMS";
    chain[0].topflag = true;
    chain[1].path = "TWO.FMS";
    return chain;
  }();
  return c;
}

struct Entry {
  const char* name;
  std::size_t file;
  std::int64_t offset;
  std::int32_t size;
};

constexpr Entry kG1{"G1.ZIP", 0, 0, 10}, kG2{"G2.ZIP", 0, 80, 20}, kU1{"U1.ZIP", 1, 0, 5},
    kD1{"D1.ZIP", 1, 80, 7};

void give(ListSink& sink, const Entry& e) {
  std::string lines = e.name;
  // Pads the name to 14 columns before the size; the printed 01-15-93 is the same day as datekey
  // 930115.
  lines.resize(14, ' ');
  lines += std::to_string(e.size) + "  01-15-93 " + e.name + "\n";
  ListEntry le;
  le.name = e.name;
  le.size = e.size;
  le.datekey = 930115;
  le.fms_index = e.file;
  le.offset = e.offset;
  le.lines = lines;
  sink.entry(le);
}

// The steps of a walk, each of which a fault leaves out or changes.
struct Steps {
  bool begin_utils = true, end_games = true, docs = true, double_d1 = false;
  std::int64_t games_files = 2, docs_bytes = 7, total_files = 4;
};

void walk(ListSink& sink, const Steps& s) {
  const DirectoryList& d = walk_dirs();
  sink.begin(ListStart{"Board", walk_clock(), SortOrder::kName, walk_chain()});
  sink.begin_section(d[0], s.games_files, 30);
  give(sink, kG1);
  give(sink, kG2);
  if (s.end_games) sink.end_section();
  if (s.begin_utils) sink.begin_section(d[1], 2, 15);
  // G1 comes again under the second directory, whose 15 bytes are 10 + 5. The totals count it
  // once: 10 + 20 + 5 + 7 = 42, though the sections add up to 52.
  give(sink, kG1);
  give(sink, kU1);
  sink.end_section();
  if (s.docs) {
    sink.begin_section(d[2], 1, s.docs_bytes);
    give(sink, kD1);
    if (s.double_d1) give(sink, kD1);
    sink.end_section();
  }
  sink.totals(s.total_files, 42);
}

}  // namespace

const DirectoryList& walk_dirs() {
  static const DirectoryList dirs = {{"GAMES", {"GAM"}, "Games"},
                                     {"UTILS", {"UTL", "GAM"}, "Utilities and games"},
                                     {"DOCS", {"DOC"}, "Documents"}};
  return dirs;
}

void whole_walk(ListSink& sink) {
  walk(sink, Steps{});
}

std::vector<FaultyWalk> faulty_walks() {
  auto with = [](auto change) {
    Steps s;
    change(s);
    // Steps is captured by value, so the walk stays usable after this function returns.
    return [s](ListSink& sink) { walk(sink, s); };
  };
  return {
      {"an entry lost", with([](Steps& s) { s.games_files = 3; })},
      {"an entry doubled", with([](Steps& s) { s.double_d1 = true; })},
      {"sizes that differ from the bytes", with([](Steps& s) { s.docs_bytes = 8; })},
      {"a section lost", with([](Steps& s) { s.docs = false; })},
      {"the end of a section lost", with([](Steps& s) { s.end_games = false; })},
      {"the beginning of a section lost", with([](Steps& s) { s.begin_utils = false; })},
      {"totals that differ", with([](Steps& s) { s.total_files = 5; })},
  };
}

}  // namespace qx::test
