// Sinks run behind the walk give the same files as the sinks driven
// directly, through many batches and with any number of workers; a sink
// that fails stops the walk with the error of the earliest failing batch
// (the first sink's on a tie); the sinks beyond the budget run on the
// walk's thread; a sink never has two of its blocks at once.
#include "quilldex/list/outputs_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quilldex/fatal_error.h"
#include "quilldex/web/html_page.h"
#include "quilldex/web/json_catalogue.h"
#include "support/support.h"
#include "support/workdir.h"

namespace qx {
namespace {

const RunClock kClock = clock_at(733665600, true);
const FmsChain kChain = {test::fms_file("ONE.FMS", true), test::fms_file("TWO.FMS", false)};
const DirectoryList kDirs = {{"FIRST", {"ONE"}, "The first"},
                             {"EMPTY", {"NIL"}, "None here"},
                             {"THIRD", {"TRI", "TRE"}, "The third & last"}};

// A walk of n entries per directory but the empty one, with header and
// footer text; the entries' lines differ, so any lost or reordered block
// shows.
void walk(ListSink& sink, int n) {
  std::string title = "Board";
  sink.begin(ListStart{title, kClock, SortOrder::kDate, kChain});
  sink.header_text("Header line one\n");
  sink.header_text("Header line two\n");
  for (const Directory& d : kDirs) {
    const int count = d.name == "EMPTY" ? 0 : n;
    sink.begin_section(d, count, count * 10);
    for (int i = 0; i < count; ++i) {
      std::string name = "F";
      name += std::to_string(i);
      name += ".ZIP";
      std::string lines = name;
      lines.resize(14, ' ');
      lines += "     10  01-15-93 Entry " + std::to_string(i) + " of " + d.name + "\n";
      for (int k = 0; k < i % 4; ++k) lines += "  more " + std::to_string(k) + "\n";
      ListEntry e;
      e.name = name;
      e.size = 10;
      e.datekey = 930115;
      e.fms_index = static_cast<std::size_t>(i % 2);
      e.offset = i * 80;
      e.lines = lines;  // gone after the call: the sinks must not keep it
      sink.entry(e);
    }
    sink.end_section();
  }
  sink.footer_text("Footer\n");
  sink.totals(2 * n, 20 * n);
}

std::vector<std::unique_ptr<ListSink>> both(const test::ScratchDir& dir) {
  std::vector<std::unique_ptr<ListSink>> sinks;
  sinks.push_back(std::make_unique<HtmlSink>(dir.file("p.html"), kDirs));
  sinks.push_back(std::make_unique<JsonSink>(dir.file("c.json"), kDirs));
  return sinks;
}

TEST(OutputsBehind, TheSameFilesAsTheSinksDrivenDirectly) {
  const int n = 30000;  // some megabytes: many batches
  test::ScratchDir direct;
  {
    HtmlSink html(direct.file("p.html"), kDirs);
    JsonSink json(direct.file("c.json"), kDirs);
    walk(html, n);
    walk(json, n);
    html.finish();
    json.finish();
    html.commit();
    json.commit();
  }
  const std::string page = test::read_file(direct.file("p.html"));
  const std::string catalogue = test::read_file(direct.file("c.json"));
  ASSERT_GT(page.size() + catalogue.size(), 4u * 1024 * 1024);
  for (unsigned workers : {2u, 1u, 0u}) {
    SCOPED_TRACE(workers);
    test::ScratchDir dir;
    {
      const auto sinks = behind_the_walk(both(dir), WorkerBudget{0, workers});
      walk(*sinks, n);
      sinks->finish();
      sinks->commit();
    }
    EXPECT_TRUE(test::read_file(dir.file("p.html")) == page);
    EXPECT_TRUE(test::read_file(dir.file("c.json")) == catalogue);
  }
}

TEST(OutputsBehind, ASinkThatFailsStopsTheWalk) {
  for (unsigned workers : {2u, 0u}) {
    SCOPED_TRACE(workers);
    test::ScratchDir dir;
    test::write_file(dir.file("p.html"), "old page");
    test::write_file(dir.file("c.json"), "old catalogue");
    bool walked = false;
    try {
      test::FileSizeLimit limit(1024 * 1024);
      const auto sinks = behind_the_walk(both(dir), WorkerBudget{0, workers});
      // Some fifty batches, more than a queue holds: the walk cannot end
      // before the sinks have failed.
      walk(*sinks, 100000);
      walked = true;
      sinks->finish();
      ADD_FAILURE() << "finished past the limit";
    } catch (const FatalError& e) {
      // Both outgrow the limit, which of them first depends on how far
      // each has got.
      const bool html =
          e.message == "Unable to write HTML file" && e.argument == dir.file("p.html");
      const bool json =
          e.message == "Unable to write JSON file" && e.argument == dir.file("c.json");
      EXPECT_TRUE(html || json) << e.message << " " << e.argument;
      EXPECT_EQ(e.err, EFBIG);
    }
    // Megabytes short of the end: the failure came at a hand-over.
    EXPECT_FALSE(walked);
    EXPECT_EQ(test::read_file(dir.file("p.html")), "old page");
    EXPECT_EQ(test::read_file(dir.file("c.json")), "old catalogue");
    EXPECT_EQ(test::list_dir(dir.path()), (std::vector<std::string>{"c.json", "p.html"}));
  }
}

// A sink that fails at its nth entry (never when n is 0), notes the
// threads it is called on, and checks that no two of its calls overlap.
class ProbeSink final : public ListSink {
 public:
  ProbeSink(std::string name, int fail_at) : name_(std::move(name)), fail_at_(fail_at) {}
  void begin(const ListStart&) override { call(); }
  void begin_section(const Directory&, std::int64_t, std::int64_t) override { call(); }
  void entry(const ListEntry&) override {
    call();
    if (++entries_ == fail_at_) throw FatalError{"Unable to write probe", name_, EIO};
  }
  void totals(std::int64_t, std::int64_t) override { call(); }
  void finish() override { call(); }
  void commit() override { call(); }

  std::set<std::thread::id> threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }
  bool overlapped() const { return overlapped_; }

 private:
  void call() {
    if (busy_.exchange(true)) overlapped_ = true;
    {
      std::lock_guard lock(mu_);
      threads_.insert(std::this_thread::get_id());
    }
    std::this_thread::yield();  // wider, so an overlap shows
    busy_ = false;
  }

  std::string name_;
  int fail_at_;
  int entries_ = 0;
  std::atomic<bool> busy_{false};
  std::atomic<bool> overlapped_{false};
  std::mutex mu_;
  std::set<std::thread::id> threads_;
};

TEST(OutputsBehind, TheEarliestFailureStopsTheWalk) {
  struct Case {
    int first_fails_at, second_fails_at;  // entries; 0 never
    const char* failed;                   // the sink whose error stops the walk
  };
  // 2 x 150 000 entries make some seventy batches, more than a queue holds
  // past the fourth, so the walk cannot end before a failure; 100 and 200
  // are in the first, 15 000 in the fourth.
  const Case cases[] = {{100, 100, "first"},
                        {200, 100, "first"},
                        {100, 200, "first"},
                        {0, 100, "second"},
                        {15000, 100, "second"}};
  for (const Case& c : cases) {
    for (unsigned workers : {2u, 1u, 0u}) {
      SCOPED_TRACE(std::to_string(c.first_fails_at) + " " + std::to_string(c.second_fails_at) +
                   " workers " + std::to_string(workers));
      std::vector<std::unique_ptr<ListSink>> sinks;
      sinks.push_back(std::make_unique<ProbeSink>("first", c.first_fails_at));
      sinks.push_back(std::make_unique<ProbeSink>("second", c.second_fails_at));
      try {
        const auto behind = behind_the_walk(std::move(sinks), WorkerBudget{0, workers});
        walk(*behind, 150000);
        ADD_FAILURE() << "walked past the failure";
        behind->finish();
      } catch (const FatalError& e) {
        EXPECT_EQ(e.argument, c.failed);
        EXPECT_EQ(e.err, EIO);
      }
    }
  }
}

// The first sinks, as many as the budget's behind, run on threads of
// their own; the others on the walk's thread. Each has its blocks one at a
// time.
TEST(OutputsBehind, TheSinksBeyondTheBudgetRunOnTheWalksThread) {
  const std::thread::id me = std::this_thread::get_id();
  for (unsigned workers : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(workers);
    auto first = std::make_unique<ProbeSink>("first", 0);
    auto second = std::make_unique<ProbeSink>("second", 0);
    ProbeSink* probes[] = {first.get(), second.get()};
    std::vector<std::unique_ptr<ListSink>> sinks;
    sinks.push_back(std::move(first));
    sinks.push_back(std::move(second));
    const auto behind = behind_the_walk(std::move(sinks), WorkerBudget{0, workers});
    walk(*behind, 20000);
    behind->finish();
    for (unsigned k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      ProbeSink* p = probes[k];
      EXPECT_FALSE(p->overlapped());
      const std::set<std::thread::id> threads = p->threads();
      EXPECT_EQ(threads.size(), 1u);
      EXPECT_EQ(threads.count(me) == 1, k >= workers);
    }
    behind->commit();  // the sinks may go from here on: not looked at again
  }
}

// A walk that ends early (another output failed) leaves the jobs dropped
// and the new files gone.
TEST(OutputsBehind, AWalkGivenUpLeavesNothing) {
  for (unsigned workers : {2u, 0u}) {
    SCOPED_TRACE(workers);
    test::ScratchDir dir;
    {
      const auto sinks = behind_the_walk(both(dir), WorkerBudget{0, workers});
      std::string title = "Board";
      sinks->begin(ListStart{title, kClock, SortOrder::kName, kChain});
      sinks->begin_section(kDirs[0], 1, 1);
    }
    EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qx
