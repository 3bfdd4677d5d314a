// The HTML page's sink driven as the list's walk drives it: valid HTML5
// for a parser and a validator, every catalogue text escaped and shown as
// written, the directory list linking to every section, header and footer
// texts kept line by line, and the failures to open and to write it.
#include "quilldex/web/html_page.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "support/support.h"
#include "support/workdir.h"

namespace qx {
namespace {

// Runs an HtmlSink against files in a scratch directory and checks the page left on disk. entry()
// builds list entries and drive() feeds them through a full walk up to the totals; the caller then
// calls finish and commit itself, so a test can look at the old file between the two. The finished
// page goes to a parser script and to tidy, and its raw text is searched for exact markup. The
// last two tests do without drive() and expect a FatalError, one from writing and one from the
// constructor.
const RunClock kClock = clock_at(733665600, true);  // 1993-04-01 12:00 UTC
const FmsChain kChain = {test::fms_file("FILES1.FMS", true)};
// The names and descriptions hold <, >, & and quotes, which the page must escape, and the byte B3,
// which it must show as │.
const DirectoryList kDirs = {{"<GAMES>", {"GAM"}, "Games & \"puzzles\""},
                             {"EMPTY", {"EMP"}, "Nothing \xB3 here"}};

// datekey is the date as yymmdd: 930214 is 14 February 1993. lines holds the entry's first line
// with its columns, then its continuation lines, each ended by an LF.
ListEntry entry(std::string_view name, std::int32_t size, std::int32_t datekey,
                std::string_view lines) {
  ListEntry e;
  e.name = name;
  e.size = size;
  e.datekey = datekey;
  e.lines = lines;
  return e;
}

void drive(HtmlSink& sink) {
  sink.begin(ListStart{"Harbour <b>BBS</b> & co", kClock, SortOrder::kName, kChain});
  sink.header_text("\n  Welcome \xC9\xCD\xBB\n");
  // No LF ends this text, so the section that follows has to close the open <pre> itself; both
  // header texts share that one <pre>.
  sink.header_text("second line");
  // The counts must agree with the entries below, 50 + 100 + 25 = 175, or the sink fails on its
  // own check.
  sink.begin_section(kDirs[0], 3, 175);
  sink.entry(entry("A&B.ZIP", 50, 930214,
                   "A&B.ZIP            50  02-14-93 <script>alert(\"x\")</script>\n"
                   "  \x01 smile \x1B[0m\n\n  last\n"));
  // Month 13 and day 45 make no date: the row still shows 13-45-93, but without a time element.
  sink.entry(entry("ODD.ZIP", 100, 931345, "ODD.ZIP           100  13-45-93 caf\x82 & bar\n"));
  sink.entry(entry("MEMBERS.ZIP", 25, 931102,
                   "=MEMBERS.ZIP       25  11-02-93  3 Members-only door pack\n"));
  sink.end_section();
  sink.begin_section(kDirs[1], 0, 0);
  sink.end_section();
  sink.footer_text("footer </pre> text\n");
  sink.totals(3, 175);
}

TEST(HtmlPage, ValidWithEveryTextEscapedAndShownAsWritten) {
  test::ScratchDir dir;
  const std::string path = dir.file("files.html");
  test::write_file(path, "old");
  {
    HtmlSink sink(path, kDirs);
    drive(sink);
    sink.finish();
    // finish completes the new page, yet the old file stays in place until commit.
    EXPECT_EQ(test::read_file(path), "old");
    sink.commit();
  }
  test::RunResult r = test::run(
      {"/usr/bin/python3", test::source_dir() + "/tests/support/web_check.py", "html", path});
  ASSERT_EQ(r.status, 0) << r.err;
  // ↵ stands for a line break within a cell: the continuation lines lose their indent, and the
  // blank line between them survives as ↵↵.
  EXPECT_EQ(r.out,
            "title\tHarbour <b>BBS</b> & co - Master List of Download Files\n"
            "h2\t<GAMES> Games & \"puzzles\"\n"
            "row\tA&B.ZIP\t50\t02-14-93\t<script>alert(\"x\")</script>↵☺ smile ←[0m↵↵last\n"
            "row\tODD.ZIP\t100\t13-45-93\tcafé & bar\n"
            "row\tMEMBERS.ZIP\t25\t11-02-93\t[No.\u00A03] Members-only door pack\n"
            "h2\tEMPTY Nothing │ here\n");
  // The validator has nothing to say, not even a warning.
  test::RunResult tidy = test::run({"/usr/bin/tidy", "-q", "-e", path});
  EXPECT_EQ(tidy.status, 0) << tidy.err;
  EXPECT_EQ(tidy.err, "");

  const std::string page = test::read_file(path);
  for (const char* want :
       {"<a href=\"#dir-1\">&lt;GAMES&gt;</a>", "<a href=\"#dir-2\">EMPTY</a>",
        "<section id=\"dir-1\"", "<section id=\"dir-2\"",
        "<time datetime=\"1993-02-14\">02-14-93</time>",
        "<time datetime=\"1993-04-01T12:00:00+00:00\">", "No files in this directory.",
        // The first LF after <pre> is the parser's to drop.
        "<pre class=\"note\">\n\n  Welcome ╔═╗\nsecond line</pre>",
        "<pre class=\"note\">\nfooter &lt;/pre&gt; text\n</pre>",
        "Total number of files in all directories: 3",
        "Total number of bytes in all directories: 175"}) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
  EXPECT_EQ(page.find("ODD.ZIP</td><td>100</td><td><time"), std::string::npos)
      << "a date that is no date has no machine-readable form";
}

// With no directories the header and footer texts still stand apart.
TEST(HtmlPage, NoDirectoriesIsAWholePageToo) {
  test::ScratchDir dir;
  {
    HtmlSink sink(dir.file("p.html"), {});
    sink.begin(ListStart{"", kClock, SortOrder::kDateRev, kChain});
    sink.header_text("head\n");
    sink.footer_text("foot\n");
    sink.totals(0, 0);
    sink.finish();
    sink.commit();
  }
  test::RunResult r =
      test::run({"/usr/bin/python3", test::source_dir() + "/tests/support/web_check.py", "html",
                 dir.file("p.html")});
  ASSERT_EQ(r.status, 0) << r.err;
  // An empty list title leaves the fixed text alone, without the dash that joins the two
  // otherwise.
  EXPECT_EQ(r.out, "title\tMaster List of Download Files\n");
  const std::string page = test::read_file(dir.file("p.html"));
  for (const char* want :
       {"<h1>Master List of Download Files</h1>", "No directories.", "Sorted by date, newest first",
        "<pre class=\"note\">\nhead\n</pre>\n<pre class=\"note\">\nfoot\n</pre>"})
    EXPECT_NE(page.find(want), std::string::npos) << want;
}

TEST(HtmlPage, AWriteThatFailsLeavesTheOldFileAndNothingElse) {
  test::ScratchDir dir;
  const std::string path = dir.file("files.html");
  test::write_file(path, "old");
  try {
    // Declared ahead of the sink and so destroyed after it: the limit still holds while the sink
    // is torn down.
    test::FileSizeLimit limit(100000);
    HtmlSink sink(path, kDirs);
    sink.begin(ListStart{"t", kClock, SortOrder::kName, kChain});
    // 5000 entries of 10 bytes make 50000. The counts have to match, because the sink's own check
    // fails with the same message as a failed write.
    sink.begin_section(kDirs[0], 5000, 50000);
    // The time element alone takes 43 bytes a row, so the rows need at least 215000 bytes, well
    // past the limit of 100000.
    for (int i = 0; i < 5000; ++i)
      sink.entry(entry("GAME.ZIP", 10, 930101, "GAME.ZIP  10  01-01-93 A game\n"));
    sink.end_section();
    sink.begin_section(kDirs[1], 0, 0);
    sink.end_section();
    sink.totals(5000, 50000);
    sink.finish();
    ADD_FAILURE() << "the page was written whole past the limit";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to write HTML file");
    EXPECT_EQ(e.argument, path);
    EXPECT_EQ(e.err, EFBIG);
  }
  EXPECT_EQ(test::read_file(path), "old");
  // The sink was destroyed as the exception left the try block, so its unfinished new file must be
  // gone by now.
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"files.html"});
}

TEST(HtmlPage, APathThatCannotBeCreatedFailsToOpen) {
  test::ScratchDir dir;
  try {
    HtmlSink sink(dir.path(), kDirs);  // a directory
    ADD_FAILURE() << "opened";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to open HTML file");
    EXPECT_EQ(e.argument, dir.path());
    EXPECT_EQ(e.err, EISDIR);
  }
}

}  // namespace
}  // namespace qx
