// The site's names, pages and replacement, and the Atom feed, driven as the
// list's walk drives them: names that are never a path and never meet,
// pages of at most 2000 entries linked in order, the old site replaced
// whole and its gone pages removed, a directory holding other files
// refused, and the feed's newest 500 entries in order, escaped, with
// stable ids.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fms/entry_date.h"
#include "quilldex/fatal_error.h"
#include "quilldex/site/atom_feed.h"
#include "quilldex/site/site_directory.h"
#include "quilldex/site/site_names.h"
#include "quilldex/site/site_pages.h"
#include "quilldex/site/site_sink.h"
#include "support/support.h"
#include "support/workdir.h"

namespace qx {
namespace {

// Checks the naming, the page text, the directory swap and the feed by what they return or leave
// on disk. The name and page tests run plain functions over tables of cases. The sink tests stand
// in for the list's walk: begin, then begin_section, entry and end_section for each directory,
// then totals, finish and commit. They work in a scratch directory and read the files back once
// the sink is gone. The clock is fixed, so dates and day counts come out the same on every run.
const RunClock kClock = clock_at(733665600, true);  // 1993-04-01 12:00 UTC
// SiteSink keeps a pointer to the chain it gets in begin and follows it for each page it opens, so
// the chain must outlive the walk. At namespace scope it does.
const FmsChain kChain = {test::fms_file("FILES1.FMS", true)};

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  // The search goes on one byte after each match, so overlapping matches count too.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(SiteNames, FromDirectoryNamesNeverAPath) {
  // Every byte that is not allowed becomes its own '-', and runs are not joined: "../etc" gives
  // three dashes before "etc", and the two high bytes give two.
  const std::pair<std::string, std::string> cases[] = {
      {"GAMES", "games"}, {"Dos/Win", "dos-win"}, {"../etc", "---etc"},
      {"", "dir"},        {"\x81\xB3", "--"},     {"A.B C", "a-b-c"},
      {"x-1_2", "x-1-2"}, {"INDEX", "index"},     {".HIDDEN", "-hidden"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(site_base_name(name), base) << name;
  EXPECT_EQ(site_base_name(std::string(100, 'A')), std::string(64, 'a'));
  // A site may be replaced only when is_site_file_name accepts what it holds, so each name made
  // must pass that check or the next run would refuse the site. Page 3 brings the number into the
  // name as well.
  for (const auto& [name, base] : cases) EXPECT_TRUE(is_site_file_name(site_page_file(base, 3)));
  // Each name breaks the rule in its own way: the wrong ending, nothing before the ending, a
  // slash, a capital letter, something after the ending, a leading dot.
  for (const char* bad : {"index.htm", ".html", "a/b.html", "A.html", "x.html.new", ".x.html"})
    EXPECT_FALSE(is_site_file_name(bad)) << bad;
}

TEST(SiteNames, PagesOfAtMost2000) {
  // The cases sit on both sides of a full page: 2000 entries still fit one page and 2001 need a
  // second. An empty directory has a page too.
  const std::pair<std::int64_t, std::size_t> cases[] = {
      {0, 1}, {1, 1}, {2000, 1}, {2001, 2}, {4000, 2}, {4001, 3}, {1000000, 500}};
  for (const auto& [files, pages] : cases) EXPECT_EQ(site_page_count(files), pages) << files;
  EXPECT_EQ(site_page_file("games", 1), "games.html");
  EXPECT_EQ(site_page_file("games", 12), "games-12.html");
}

TEST(SiteNames, NamesThatMeetGetANumberAndNoPageIsTakenTwice) {
  struct Dir {
    std::string name;
    std::size_t pages;
    std::string base;
  };
  // The order matters, as each row meets the names taken above it. The first "GAMES" holds "games"
  // to "games-3", so "GAMES-2" finds its own name gone and becomes "games-2-2". "G@MES" and
  // "G#MES" clean to the same "g-mes", whose two pages push the second one to "g-mes-3". The last
  // "GAMES" needs two free stems and finds them at "games-5" and "games-5-2".
  const std::vector<Dir> dirs = {
      {"GAMES", 3, "games"},   {"games", 1, "games-4"}, {"GAMES-2", 1, "games-2-2"},
      {"INDEX", 1, "index-2"}, {"G@MES", 2, "g-mes"},   {"G#MES", 1, "g-mes-3"},
      {"GAMES", 2, "games-5"},
  };
  SiteNames names;
  // Starts with the index, which does not come from take. An insert that finds its name there
  // already fails the test.
  std::set<std::string> files = {"index.html"};
  for (const Dir& d : dirs) {
    const std::string base = names.take(d.name, d.pages);
    EXPECT_EQ(base, d.base) << d.name;
    for (std::size_t p = 1; p <= d.pages; ++p)
      EXPECT_TRUE(files.insert(site_page_file(base, p)).second) << site_page_file(base, p);
  }
}

TEST(SitePages, EachPageLinksToTheIndexAndThePagesBeside) {
  const ListStart start{"Harbour & <BBS>", kClock, SortOrder::kName, kChain};
  const Directory dir{"GAMES", {"GAM"}, "Games & \"puzzles\""};
  struct Case {
    SitePage page;
    std::vector<std::string> has, lacks;
  };
  // The first case ends its string with "</nav>" right after the index link, which shows that a
  // directory of one page gets no other links. The others are a first, a middle and a last page.
  const std::vector<Case> cases = {
      {{"games", 1, 1, 1, 5}, {"<a href=\"index.html\">All directories</a></nav>"}, {"rel="}},
      {{"games", 1, 3, 1, 2000},
       {"Page 1 of 3 (entries 1 to 2000)", "<a href=\"games-2.html\" rel=\"next\">"},
       {"rel=\"prev\""}},
      {{"games", 2, 3, 2001, 4000},
       {"Page 2 of 3 (entries 2001 to 4000)", "<a href=\"games.html\" rel=\"prev\">",
        "<a href=\"games-3.html\" rel=\"next\">", "<title>GAMES (page 2 of 3) - "},
       {}},
      {{"games", 3, 3, 4001, 4500},
       {"Page 3 of 3 (entries 4001 to 4500)", "<a href=\"games-2.html\" rel=\"prev\">"},
       {"rel=\"next\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.page);
    // The counts passed are the whole directory's, 4500 files, whatever range the page holds, and
    // the heading must show them on each page.
    const std::string head = site_page_start(start, dir, 4500, 99, c.page);
    const std::string page = head + site_page_end(c.page, true);
    EXPECT_NE(head.find("Harbour &amp; &lt;BBS&gt;"), std::string::npos);
    EXPECT_NE(head.find("Games &amp; &quot;puzzles&quot;"), std::string::npos);
    EXPECT_NE(head.find("Number of files: 4500 &middot; Number of bytes: 99"), std::string::npos);
    // The links stand above and below the table, so their strings must occur twice. Only the one
    // beginning with "<t", the title, is expected once.
    for (const std::string& s : c.has)
      EXPECT_EQ(count(page, s), s[0] == '<' && s[1] == 't' ? 1u : 2u) << s;
    for (const std::string& s : c.lacks) EXPECT_EQ(page.find(s), std::string::npos) << s;
    EXPECT_NE(page.find("box.placeholder = \"Filter by name or description\""), std::string::npos);
  }
}

TEST(SitePages, IndexRowsLinkEachDirectoryEscaped) {
  std::string row;
  append_site_index_row(row, "a-b", Directory{"A<B", {}, "x & y"}, 12, 3456);
  EXPECT_EQ(row, "<tr><td><a href=a-b.html>A&lt;B</a> x &amp; y<td>12<td>3456\n");
}

using Walk = std::vector<std::pair<Directory, int>>;
// Gives the sink the same directories, in the same order, as the sections that walk hands over,
// since its tally is built from this list.
DirectoryList dirs_of(const Walk& walk) {
  DirectoryList dirs;
  for (const auto& [dir, n] : walk) dirs.push_back(dir);
  return dirs;
}

// The walk over each directory of n entries, named E<number>.
void walk(SiteSink& sink, const Walk& dirs) {
  sink.begin(ListStart{"Board", kClock, SortOrder::kName, kChain});
  std::int64_t total = 0;
  for (const auto& [dir, n] : dirs) {
    // Each entry has size 1, so n serves as both the number of files and the number of bytes.
    // Counts that differ from the entries would make the sink fail the run.
    sink.begin_section(dir, n, n);
    for (int i = 1; i <= n; ++i) {
      const std::string name = std::string("E") + std::to_string(i);
      std::string lines = name;
      // Pads the name to a fixed column, 13 characters wide, before the size and date.
      lines.resize(13, ' ');
      lines += "      1  01-15-93 entry\n";
      ListEntry e;
      e.name = name;
      e.size = 1;
      // The same day as 01-15-93 in the text, written as year, month, day with two digits each.
      e.datekey = 930115;
      e.lines = lines;
      sink.entry(e);
    }
    sink.end_section();
    total += n;
  }
  sink.totals(total, total);
  // finish must come before commit: it closes the index and syncs the new directory, which commit
  // then swaps in.
  sink.finish();
  sink.commit();
}

TEST(SiteSink, PagesHoldTheEntriesInOrderAndGonePagesGo) {
  test::ScratchDir scratch;
  const std::string site = scratch.file("site");
  {
    // 4500 entries make two full pages and a third of 500, and OLD gives a page that the second
    // run must lose.
    const Walk w = {{Directory{"GAMES", {}, "g"}, 4500}, {Directory{"OLD", {}, "o"}, 1}};
    SiteSink sink(site, dirs_of(w));
    walk(sink, w);
  }
  // The names are in byte order, where '-' comes before '.', so "games-2.html" stands ahead of
  // "games.html".
  EXPECT_EQ(test::list_dir(site),
            (std::vector<std::string>{"games-2.html", "games-3.html", "games.html", "index.html",
                                      "old.html"}));
  const std::string pages[] = {"games.html", "games-2.html", "games-3.html"};
  const std::size_t rows[] = {2000, 2000, 500};
  int first = 1;
  for (int p = 0; p < 3; ++p) {
    const std::string text = test::read_file(site + "/" + pages[p]);
    EXPECT_EQ(count(text, "<tr><td>"), rows[p]) << pages[p];
    // The "</td>" after the number keeps E1 from matching E10 or E100.
    EXPECT_NE(text.find(std::string("<tr><td>E") + std::to_string(first) + "</td>"),
              std::string::npos);
    const std::string last =
        std::string("<tr><td>E") + std::to_string(first + int(rows[p]) - 1) + "</td>";
    EXPECT_NE(text.find(last), std::string::npos) << last;
    // Moves on to the next page's first entry: 1, then 2001, then 4001. The last ones looked for
    // are E2000, E4000 and E4500.
    first += int(rows[p]);
  }
  // The next site has no directory OLD: its page goes with the old site.
  test::write_file(scratch.file("keep"), "");
  {
    // The old site stays at its hidden name until the sink is destroyed, so the block has to end
    // before the parent directory is listed.
    const Walk w = {{Directory{"GAMES", {}, "g"}, 2}};
    SiteSink sink(site, dirs_of(w));
    walk(sink, w);
  }
  EXPECT_EQ(test::list_dir(site), (std::vector<std::string>{"games.html", "index.html"}));
  // The neighbour "keep" is untouched and no hidden directory is left beside the site.
  EXPECT_EQ(test::list_dir(scratch.path()), (std::vector<std::string>{"keep", "site"}));
}

TEST(SiteDirectory, AFailedRunLeavesTheOldSiteAndNothingBeside) {
  test::ScratchDir scratch;
  const std::string site = scratch.file("site");
  ASSERT_EQ(::mkdir(site.c_str(), 0750), 0);
  test::write_file(site + "/index.html", "old");
  {
    // This sink goes out of scope in the middle of a section, without finish or commit, as it
    // would when an exception ends the run. Its destructor has to clear away the new directory.
    SiteSink sink(site, {Directory{"GAMES", {}, "g"}});
    sink.begin(ListStart{"Board", kClock, SortOrder::kName, kChain});
    sink.begin_section(Directory{"GAMES", {}, "g"}, 0, 0);
    EXPECT_EQ(test::list_dir(scratch.path()).size(), 2u);  // the new directory beside
  }
  EXPECT_EQ(test::list_dir(scratch.path()), std::vector<std::string>{"site"});
  EXPECT_EQ(test::list_dir(site), std::vector<std::string>{"index.html"});
  EXPECT_EQ(test::read_file(site + "/index.html"), "old");
  // The mode of the old directory is the new one's.
  {
    SiteSink sink(site, {});
    walk(sink, {});
  }
  struct stat st;
  ASSERT_EQ(::stat(site.c_str(), &st), 0);
  // The swap puts a different directory at the path, so the old permissions survive only if they
  // were carried over. The mask drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_NE(test::read_file(site + "/index.html").find("No directories."), std::string::npos);
}

TEST(SiteDirectory, ADirectoryHoldingWhatTheSiteDoesNotMakeIsRefused) {
  for (const char* other : {"logo.png", "Index.html", ".htaccess", "sub"}) {
    SCOPED_TRACE(other);
    test::ScratchDir scratch;
    const std::string site = scratch.file("site");
    ASSERT_EQ(::mkdir(site.c_str(), 0755), 0);
    // Here the name is one the site could make, "sub.html", but it is a directory, and only
    // regular files are accepted.
    if (std::string(other) == "sub")
      ASSERT_EQ(::mkdir((site + "/sub.html").c_str(), 0755), 0);
    else
      test::write_file(site + "/" + other, "mine");
    try {
      SiteDirectory d(site);
      ADD_FAILURE() << "not refused";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Unable to open site directory");
      EXPECT_EQ(e.argument, site);
      EXPECT_NE(e.reason.find(", which the site does not make"), std::string::npos) << e.reason;
    }
    // A destructor does not run for an object whose constructor threw, so the constructor itself
    // must leave nothing behind.
    EXPECT_EQ(test::list_dir(scratch.path()), std::vector<std::string>{"site"});
  }
  test::ScratchDir scratch;
  test::write_file(scratch.file("file"), "");
  try {
    SiteDirectory d(scratch.file("file"));
    ADD_FAILURE() << "a file was taken for a site";
  } catch (const FatalError& e) {
    // A regular file at the site's path is reported through the errno.
    EXPECT_EQ(e.err, ENOTDIR);
  }
}

TEST(SiteDirectory, TheFilesTheSiteHolds) {
  test::ScratchDir scratch;
  ASSERT_EQ(::mkdir(scratch.file("site").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(scratch.file("site/deep").c_str(), 0755), 0);
  // "sites/x.html" begins with the same letters as "site" but lies in another directory, so
  // comparing the paths as bare text would be wrong.
  const std::vector<NamedInput> outside = {{"config", scratch.file("Q.CFG")},
                                           {"HTML", scratch.file("sites/x.html")}};
  EXPECT_EQ(file_in_site(scratch.file("site/"), outside), nullptr);
  EXPECT_EQ(file_in_site(scratch.file("nosite"), outside), nullptr);
  // None of these files exists, only the directories they would be in, so the answer cannot depend
  // on finding the file itself.
  for (const char* inside : {"site/MASTER.TXT", "site/deep/x.json", "site/../site/y"}) {
    std::vector<NamedInput> named = outside;
    // Comes after the two outside files, so the search has to pass over them.
    named.emplace_back("master list", scratch.file(inside));
    const NamedInput* n = file_in_site(scratch.file("site"), named);
    ASSERT_NE(n, nullptr) << inside;
    EXPECT_EQ(n->second, scratch.file(inside));
  }
}

TEST(AtomFeed, LabelsAndIdsStayWithinTheirSyntax) {
  // Unlike page names, a run of other characters gives a single '-', and none is left at either
  // end. In the last case 62 letters, '-' and "y" make 64 characters; the cut to 63 ends in '-',
  // which goes too, leaving 62. The literal with \x8E is split because "BC" would otherwise be
  // read as more hex digits.
  const std::pair<std::string, std::string> labels[] = {
      {"Sunrise Harbour BBS  -  (555) 013-4400", "sunrise-harbour-bbs-555-013-4400"},
      {"", "board"},
      {"--!!--", "board"},
      {"\x8E"
       "BC",
       "bc"},
      {std::string(70, 'x'), std::string(63, 'x')},
      {std::string(62, 'x') + " y", std::string(62, 'x')},
  };
  for (const auto& [title, label] : labels) EXPECT_EQ(tag_label(title), label) << title;
  std::string enc;
  append_percent_encoded(enc, "A b/%.~\x81");
  EXPECT_EQ(enc, "A%20b%2F%25.~%81");
}

TEST(AtomFeed, EscapedAndLinkedOnlyWithTheSitesUrl) {
  FeedEntry e;
  // Eight digits with the century, unlike the six of ListEntry::datekey.
  e.date = 19930302;
  e.name = "A&B.ZIP";
  e.dir = "G<1>";
  e.text = "caf\x82 <b>\nmore & more";
  e.page = "g-1--2.html";
  const std::string with =
      atom_feed(FeedHead{"T & T", 7, "1993-04-01T12:00:00+00:00", "https://x.org/s/"}, {e});
  EXPECT_NE(with.find("<title>T &amp; T - new files in the last 7 days</title>"),
            std::string::npos);
  // The id is percent-encoded where the titles are HTML-escaped: '&' is %26 here and &amp; there.
  // The label "t-t" comes from the title "T & T".
  EXPECT_NE(with.find("<id>tag:t-t,1980:new-files/G%3C1%3E/A%26B.ZIP/1993-03-02</id>"),
            std::string::npos);
  EXPECT_NE(with.find("<title>A&amp;B.ZIP in G&lt;1&gt;</title>"), std::string::npos);
  EXPECT_NE(with.find("<updated>1993-03-02T00:00:00Z</updated>"), std::string::npos);
  // The byte 0x82 of the description comes out as C3 A9, the UTF-8 form of an e with an acute
  // accent.
  EXPECT_NE(with.find("<content type=\"text\">caf\xC3\xA9 &lt;b&gt;\nmore &amp; more</content>"),
            std::string::npos);
  EXPECT_NE(with.find("href=\"https://x.org/s/index.html\""), std::string::npos);
  EXPECT_NE(with.find("href=\"https://x.org/s/g-1--2.html\""), std::string::npos);
  e.page.clear();
  // With no URL and no page there must be no link at all. The empty title also changes the
  // wording, and one day is written in the singular.
  const std::string without = atom_feed(FeedHead{"", 1, "1993-04-01T12:00:00+00:00", ""}, {e});
  EXPECT_EQ(without.find("<link"), std::string::npos);
  EXPECT_NE(without.find("<title>New files in the last 1 day</title>"), std::string::npos);
  EXPECT_NE(without.find("<author><name>Sysop</name></author>"), std::string::npos);
}

TEST(AtomSink, TheNewest500NewestFirstWithTheirPages) {
  test::ScratchDir scratch;
  const std::string path = scratch.file("new.atom");
  std::vector<int> days;
  {
    AtomSink sink(path, 3650, "http://b.example", {Directory{"ALL", {}, ""}});
    sink.begin(ListStart{"B", kClock, SortOrder::kName, kChain});
    // 2500 entries in one directory, dated over 2500 days back from
    // 1993-04-01 in a shuffled order, and some too old or no date.
    sink.begin_section(Directory{"ALL", {}, ""}, 2503, 0);
    days.resize(2500);
    // 7919 has no factor in common with 2500, so each day from 0 to 2499 comes up once: 0, 419,
    // 838 and so on.
    for (int i = 0; i < 2500; ++i) days[i] = (i * 7919) % 2500;  // a permutation
    std::int64_t offset = 0;
    auto put = [&](std::int32_t key, const std::string& name) {
      ListEntry e;
      e.name = name;
      e.datekey = key;
      e.offset = offset++;
      std::string lines = name + "  1  x desc of " + name + "\n";
      e.lines = lines;
      sink.entry(e);
    };
    for (int d : days) {
      const CivilDate c = civil_from_days(days_from_civil(CivilDate{1993, 4, 1}) - d);
      // Builds the six-digit key: 0 days back is 930401, 1 day back is 930331.
      put((c.year % 100) * 10000 + c.month * 100 + c.day, std::string("D") + std::to_string(d));
    }
    put(800101, "OLD");      // 1980: older than ten years
    put(931345, "NODATE");   // month 13
    // Handed over last, so its place at the head of the feed can only come from sorting.
    put(930401, "A-TODAY");  // the same day as D0, named before it
    sink.end_section();
    sink.totals(2503, 0);
    sink.finish();
    sink.commit();
  }
  const std::string feed = test::read_file(path);
  EXPECT_EQ(count(feed, "<entry>"), 500u);
  EXPECT_EQ(feed.find("OLD"), std::string::npos);
  EXPECT_EQ(feed.find("NODATE"), std::string::npos);
  // Newest first: A-TODAY, then D0 (same day, by name), D1, ..., D498.
  std::size_t at = feed.find("<title>A-TODAY in ALL</title>");
  ASSERT_NE(at, std::string::npos);
  // A-TODAY takes one of the 500 places, which leaves 499 for D0 to D498.
  for (int d = 0; d < 499; ++d) {
    const std::size_t next =
        feed.find(std::string("<title>D") + std::to_string(d) + " in ALL</title>");
    ASSERT_GT(next, at) << d;
    at = next;
  }
  // Each entry links to the page that its place in the section falls on.
  for (int i = 0; i < 2500; ++i) {
    const int d = days[i];
    // Entries from D499 on did not make the feed and have no block to look at.
    if (d >= 499) continue;
    const std::size_t title =
        feed.find(std::string("<title>D") + std::to_string(d) + " in ALL</title>");
    // i is the entry's place in the section counted from 0, so the first 2000 are on the first
    // page, whatever their dates.
    const std::string page = i < 2000 ? "all.html" : "all-2.html";
    const std::string block = feed.substr(title, feed.find("</entry>", title) - title);
    // The site's URL was given without a closing slash here, and the link must still have one
    // before the page.
    EXPECT_NE(block.find("href=\"http://b.example/" + page + "\""), std::string::npos) << block;
  }
}

}  // namespace
}  // namespace qx
