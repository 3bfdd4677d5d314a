// Sinks on threads of their own give the same files as the sinks driven
// directly, through many batches and with or without threads, and a sink
// that fails on its thread stops the walk with its own error.
#include "quilldex/web/sink_thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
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
  sinks.push_back(std::make_unique<JsonSink>(dir.file("c.json")));
  return sinks;
}

TEST(SinkThreads, TheSameFilesAsTheSinksDrivenDirectly) {
  const int n = 30000;  // some megabytes: many batches
  test::ScratchDir direct;
  {
    HtmlSink html(direct.file("p.html"), kDirs);
    JsonSink json(direct.file("c.json"));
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
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded);
    test::ScratchDir dir;
    {
      SinkThreads sinks(both(dir), threaded);
      walk(sinks, n);
      sinks.finish();
      sinks.commit();
    }
    EXPECT_TRUE(test::read_file(dir.file("p.html")) == page);
    EXPECT_TRUE(test::read_file(dir.file("c.json")) == catalogue);
  }
}

TEST(SinkThreads, ASinkThatFailsOnItsThreadStopsTheWalk) {
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded);
    test::ScratchDir dir;
    test::write_file(dir.file("p.html"), "old page");
    test::write_file(dir.file("c.json"), "old catalogue");
    try {
      test::FileSizeLimit limit(1024 * 1024);
      SinkThreads sinks(both(dir), threaded);
      walk(sinks, 30000);
      sinks.finish();
      ADD_FAILURE() << "finished past the limit";
    } catch (const FatalError& e) {
      // Both outgrow the limit; which one is seen first is the threads' race.
      const bool html =
          e.message == "Unable to write HTML file" && e.argument == dir.file("p.html");
      const bool json =
          e.message == "Unable to write JSON file" && e.argument == dir.file("c.json");
      EXPECT_TRUE(html || json) << e.message << " " << e.argument;
      EXPECT_EQ(e.err, EFBIG);
    }
    EXPECT_EQ(test::read_file(dir.file("p.html")), "old page");
    EXPECT_EQ(test::read_file(dir.file("c.json")), "old catalogue");
    EXPECT_EQ(test::list_dir(dir.path()), (std::vector<std::string>{"c.json", "p.html"}));
  }
}

// A walk that ends early (another output failed) leaves the threads
// stopped and the new files gone.
TEST(SinkThreads, AWalkGivenUpLeavesNothing) {
  test::ScratchDir dir;
  {
    SinkThreads sinks(both(dir), true);
    std::string title = "Board";
    sinks.begin(ListStart{title, kClock, SortOrder::kName, kChain});
    sinks.begin_section(kDirs[0], 1, 1);
  }
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace qx
