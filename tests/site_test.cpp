// quilldex --site and --atom: the example board's site and feed against
// reviewed files, every page valid HTML5 and the feed valid Atom for a strict
// XML parser; a generated board's pages holding exactly each directory's
// entries in the list's order, 2000 at most; names that clash; a directory
// gone between two runs losing its pages; failures and signals during the
// replacement leaving a whole site, old or new; an index of a thousand
// directories under 100 KB; usage errors and refusals; and the index and a
// page in a headless browser with no network, at a desktop's and a phone's
// width.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/browser.h"
#include "support/support.h"

namespace qx {
namespace {

using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

constexpr char kEpoch[] = "733665600";  // 1993-04-01 12:00 UTC
constexpr char kUrl[] = "https://files.example.org/site";

std::string checker() {
  return test::source_dir() + "/tests/support/web_check.py";
}
std::string fixture(const std::string& name) {
  return test::source_dir() + "/tests/fixtures/site/" + name;
}
RunResult check(const std::string& mode, const std::string& path) {
  return test::run({"/usr/bin/python3", checker(), mode, path});
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t e; (e = s.find(sep, at)) != std::string::npos; at = e + 1)
    out.push_back(s.substr(at, e - at));
  if (at < s.size()) out.push_back(s.substr(at));
  return out;
}

std::string cpu() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &set)) return std::to_string(i);
  return "0";
}

// quilldex in dir with the arguments, the clock fixed; under the words of
// prefix (strace, taskset) when given.
test::RunOptions options(const std::string& dir) {
  test::RunOptions opts;
  opts.cwd = dir;
  opts.env["TERM"] = "dumb";
  opts.env["SOURCE_DATE_EPOCH"] = kEpoch;
  opts.env["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under ptrace
  return opts;
}
RunResult run_quilldex(const std::string& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = prefix;
  for (const std::string& a : test::through_emulator({test::build_dir() + "/quilldex"}))
    argv.push_back(a);
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run(argv, options(dir));
}

// Every file of a directory with its bytes; "" for a directory in it.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& dir) {
  Snapshot files;
  for (const std::string& n : test::list_dir(dir))
    files[n] = std::filesystem::is_directory(dir + "/" + n) ? "" : read_file(dir + "/" + n);
  return files;
}
std::vector<std::string> names(const Snapshot& s) {
  std::vector<std::string> v;
  for (const auto& [n, bytes] : s) v.push_back(n);
  return v;
}

// What web_check.py says of a page: it must pass, and the only URLs it
// names are the site's own pages.
std::string checked_page(const std::string& path) {
  RunResult r = check("html", path);
  EXPECT_EQ(r.status, 0) << path << ": " << r.err;
  std::string out;
  for (const std::string& line : split(r.out, '\n')) {
    if (line.rfind("external\thref=", 0) == 0) {
      const std::string target = line.substr(14);
      EXPECT_EQ(target.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"),
                target.size() - 5)
          << path << " links to " << line;
      EXPECT_TRUE(target.ends_with(".html")) << target;
      continue;
    }
    EXPECT_NE(line.rfind("external", 0), 0u) << path << ": " << line;
    out += line + "\n";
  }
  return out;
}

// The entries of a directory's pages, in order: each row's name.
std::vector<std::string> rows_of(const std::string& checked) {
  std::vector<std::string> rows;
  for (const std::string& line : split(checked, '\n'))
    if (line.rfind("row\t", 0) == 0) rows.push_back(split(line, '\t')[1]);
  return rows;
}

TEST(Site, TheExampleBoardsSiteAndFeedAsReviewed) {
  ScratchDir with, without;
  test::copy_example_board(with);
  test::copy_example_board(without);
  RunResult r = run_quilldex(with.path(), {"--site", "site", "--new-files", "60", "NEW.TXT",
                                           "--atom", "new.atom", "--site-url", kUrl});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_quilldex(without.path(), {"--new-files", "60", "NEW.TXT"}).status, 0);

  const Snapshot site = snapshot(with.file("site"));
  const Snapshot want = snapshot(fixture("example"));
  EXPECT_EQ(names(site), names(want));
  for (const auto& [name, bytes] : want) {
    auto it = site.find(name);
    if (it != site.end()) {
      EXPECT_TRUE(it->second == bytes) << name << " differs from the fixture";
    }
    checked_page(with.file("site/" + name));
  }
  EXPECT_EQ(read_file(with.file("new.atom")), read_file(fixture("example.atom")));
  RunResult feed = check("atom", with.file("new.atom"));
  ASSERT_EQ(feed.status, 0) << feed.err;
  const std::vector<std::string> lines = split(feed.out, '\n');
  ASSERT_EQ(lines.size(), 10u) << feed.out;  // the feed, the 9 entries of the new-files list
  EXPECT_EQ(lines[0],
            "feed\ttag:sunrise-harbour-bbs-555-013-4400,1980:new-files\tSunrise Harbour BBS  -  "
            "(555) 013-4400 - new files in the last 60 days\t1993-04-01T12:00:00+00:00\t"
            "Sunrise Harbour BBS  -  (555) 013-4400");
  // Every entry of the new-files list, by its name, is an entry of the feed.
  const std::string newfiles = read_file(with.file("NEW.TXT"));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = split(lines[i], '\t');
    const std::string name = f[2].substr(0, f[2].find(' '));
    EXPECT_TRUE(newfiles.find("\n" + name + " ") != std::string::npos ||
                newfiles.find("\n=" + name + " ") != std::string::npos)
        << name;
    EXPECT_EQ(f[4].rfind(std::string(kUrl) + "/", 0), 0u) << f[4];
    if (i > 1) {
      EXPECT_LE(f[3], split(lines[i - 1], '\t')[3]) << "newest first";
    }
  }

  // Asking for them changes nothing else.
  EXPECT_EQ(read_file(with.file("MASTER.TXT")), read_file(without.file("MASTER.TXT")));
  EXPECT_EQ(read_file(with.file("NEW.TXT")), read_file(without.file("NEW.TXT")));
  Snapshot a = snapshot(with.path());
  a.erase("site");
  a.erase("new.atom");
  EXPECT_TRUE(a == snapshot(without.path()));
}

TEST(Site, PagesHoldExactlyEachDirectorysEntriesInTheListsOrder) {
  for (auto [sort, rev] : {std::pair{'A', 'N'}, {'D', 'Y'}}) {
    SCOPED_TRACE(std::string(1, sort) + rev);
    ScratchDir dir;
    test::BoardPlan plan;
    plan.entries = 24000;
    plan.dirs = 4;
    plan.sorttype = sort;
    plan.revsort = rev;
    test::write_board(plan, dir.path());
    RunResult r = run_quilldex(dir.path(), {"--site", "www", "--json", "c.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The catalogue holds the list's entries in its order (web_test.cpp).
    RunResult j = test::run({"/usr/bin/python3", checker(), "json", dir.file("c.json"),
                             test::source_dir() + "/docs/catalogue.schema.json"});
    ASSERT_EQ(j.status, 0) << j.err;
    std::vector<std::pair<std::string, std::vector<std::string>>> listed;
    for (const std::string& line : split(j.out, '\n')) {
      const std::vector<std::string> f = split(line, '\t');
      if (f[0] == "dir") listed.push_back({f[1], {}});
      if (f[0] == "entry") listed.back().second.push_back(f[1]);
    }
    ASSERT_EQ(listed.size(), plan.dirs);
    std::size_t pages = 1;  // the index
    for (const auto& [name, entries] : listed) {
      SCOPED_TRACE(name);
      std::string base = name;
      for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::vector<std::string> shown;
      const std::size_t n = (entries.size() + 1999) / 2000;
      ASSERT_GT(n, 1u) << "a directory of more than 2000 entries";
      for (std::size_t p = 1; p <= n; ++p) {
        const std::string file = dir.file(
            "www/" + base + (p == 1 ? "" : std::string("-") + std::to_string(p)) + ".html");
        EXPECT_LT(std::filesystem::file_size(file), 1u << 20);
        const std::vector<std::string> rows = rows_of(checked_page(file));
        EXPECT_EQ(rows.size(), p < n ? 2000u : entries.size() - 2000 * (n - 1)) << file;
        shown.insert(shown.end(), rows.begin(), rows.end());
      }
      EXPECT_TRUE(shown == entries) << "the pages' entries are not the list's";
      pages += n;
    }
    EXPECT_EQ(test::list_dir(dir.file("www")).size(), pages);
  }
}

// A board of the example's catalogue under the directories given.
void write_dirfile(const ScratchDir& dir, const std::string& lines) {
  write_file(dir.file("QUILLDEX.DIR"), lines);
}

TEST(Site, NamesThatClashGetANumber) {
  ScratchDir dir;
  test::copy_example_board(dir);
  write_dirfile(dir,
                "\"GAMES\" \"GAM\" \"one\"\r\n\"games\" \"UTL\" \"two\"\r\n"
                "\"GAMES!\" \"GEN\" \"three\"\r\n\"INDEX\" \"COM\" \"four\"\r\n"
                "\"../X\" \"SYS\" \"five\"\r\n\"$$\" \"UPL\" \"six\"\r\n");
  RunResult r = run_quilldex(dir.path(), {"--site", "site"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::pair<std::string, std::string> pages[] = {
      {"games.html", "GAMES one"},     {"games-2.html", "games two"},
      {"games-.html", "GAMES! three"}, {"index-2.html", "INDEX four"},
      {"---x.html", "../X five"},      {"--.html", "$$ six"}};
  std::vector<std::string> want = {"index.html"};
  const std::string index = checked_page(dir.file("site/index.html"));
  for (const auto& [file, heading] : pages) {
    want.push_back(file);
    EXPECT_NE(checked_page(dir.file("site/" + file)).find("h2\t" + heading + "\n"),
              std::string::npos)
        << file;
    EXPECT_NE(read_file(dir.file("site/index.html")).find("<a href=" + file + ">"),
              std::string::npos)
        << file;
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(test::list_dir(dir.file("site")), want);
}

TEST(Site, ADirectoryGoneBetweenTwoRunsLosesItsPages) {
  ScratchDir dir;
  test::copy_example_board(dir);
  ASSERT_EQ(run_quilldex(dir.path(), {"--site", "site"}).status, 0);
  EXPECT_EQ(test::list_dir(dir.file("site")),
            (std::vector<std::string>{"comms.html", "games.html", "general.html", "index.html",
                                      "sysops.html", "uploads.html", "utils.html"}));
  write_dirfile(dir, "\"GAMES\" \"GAM\" \"Games\"\r\n\"NEWDIR\" \"UTL\" \"Utilities\"\r\n");
  ASSERT_EQ(run_quilldex(dir.path(), {"--site", "site"}).status, 0);
  EXPECT_EQ(test::list_dir(dir.file("site")),
            (std::vector<std::string>{"games.html", "index.html", "newdir.html"}));
  EXPECT_EQ(read_file(dir.file("site/index.html")).find("COMMS"), std::string::npos);
  // Nothing is left beside the site.
  for (const std::string& n : test::list_dir(dir.path()))
    EXPECT_EQ(n.find(".site"), std::string::npos) << n;
}

// The run under strace with a fault at the replacement: the site after it
// is the old one or the new one, whole, and nothing is left beside it.
TEST(Site, FailuresAndSignalsDuringTheReplacementLeaveAWholeSite) {
  if (test::through_emulator({test::build_dir() + "/quilldex"}).size() != 1)
    GTEST_SKIP() << "emulated build";
  ScratchDir dir;
  test::copy_example_board(dir);
  ASSERT_EQ(run_quilldex(dir.path(), {"--site", "site"}).status, 0);
  const Snapshot old_site = snapshot(dir.file("site"));
  // The new site: another board's directories, so every page differs.
  write_dirfile(dir, "\"GAMES\" \"GAM\" \"Games\"\r\n\"NEWDIR\" \"UTL\" \"Utilities\"\r\n");
  ScratchDir clean;
  test::copy_example_board(clean);
  write_dirfile(clean, read_file(dir.file("QUILLDEX.DIR")));
  ASSERT_EQ(run_quilldex(clean.path(), {"--site", "site"}).status, 0);
  const Snapshot new_site = snapshot(clean.file("site"));

  struct Case {
    std::string what;
    std::vector<std::string> how;
    int status;
    std::string err;
    bool replaced;
  };
  const std::string io = "Unable to write site directory site : Input/output error\n";
  const std::vector<Case> cases = {
      {"the exchange fails",
       {"-e", "trace=renameat2", "-e", "inject=renameat2:error=EIO"},
       1,
       io,
       false},
      {"a page's sync fails (the list's is the first)",
       {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"},
       1,
       io,
       false},
      {"no exchange on this file system",
       {"-e", "trace=renameat2", "-e", "inject=renameat2:error=EINVAL"},
       0,
       "",
       true},
      // Without the exchange: the old site's rename aside, the new one's
      // into place (which fails, and the old comes back); the list's is last.
      {"no exchange, and the new site's rename fails",
       {"-e", "trace=renameat2,rename", "-e", "inject=renameat2:error=EINVAL", "-e",
        "inject=rename:error=EIO:when=2"},
       1,
       io,
       false},
      {"a signal at the exchange",
       {"-e", "trace=renameat2", "-e", "inject=renameat2:signal=SIGTERM"},
       128 + SIGTERM,
       "",
       true},
      {"a signal as the old site is removed",
       {"-e", "trace=unlinkat", "-e", "inject=unlinkat:signal=SIGTERM:when=2"},
       128 + SIGTERM,
       "",
       true},
      {"a signal while the pages are synced",
       {"-e", "trace=fsync", "-e", "inject=fsync:signal=SIGTERM:when=3"},
       128 + SIGTERM,
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // On one processor: no worker thread, whose signals are held back,
    // makes the calls that strace stops.
    std::vector<std::string> prefix = {
        "/usr/bin/taskset", "-c", cpu(), "/usr/bin/strace", "-f", "-qq", "-o", "/dev/null"};
    prefix.insert(prefix.end(), c.how.begin(), c.how.end());
    RunResult r = run_quilldex(dir.path(), {"--site", "site"}, prefix);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 1) {
      EXPECT_EQ(r.err, c.err);
    }
    const Snapshot now = snapshot(dir.file("site"));
    EXPECT_TRUE(now == (c.replaced ? new_site : old_site))
        << "the site is not the " << (c.replaced ? "new" : "old") << " one, whole";
    for (const std::string& n : test::list_dir(dir.path()))
      EXPECT_EQ(n.find(".site"), std::string::npos) << n << " is left beside the site";
    // Back to the old site for the next case.
    std::filesystem::remove_all(dir.file("site"));
    std::filesystem::create_directory(dir.file("site"));
    for (const auto& [n, bytes] : old_site) write_file(dir.file("site/" + n), bytes);
  }
}

// A signal while the pages of a large board are written: the new directory
// goes and the old site stays.
TEST(Site, ASignalWhileThePagesAreWrittenLeavesTheOldSite) {
  ScratchDir dir;
  test::BoardPlan plan;
  plan.entries = 100000;
  test::write_board(plan, dir.path());
  std::filesystem::create_directory(dir.file("site"));
  write_file(dir.file("site/index.html"), "old");
  test::RunningProgram p(
      test::through_emulator({test::build_dir() + "/quilldex", "--site", "site"}),
      options(dir.path()));
  // Until the new directory beside the site holds a few pages.
  std::string hidden;
  for (int i = 0; i < 20000 && hidden.empty(); ++i) {
    for (const std::string& n : test::list_dir(dir.path()))
      if (n.rfind(".site.new.", 0) == 0 && test::list_dir(dir.file(n)).size() >= 3) hidden = n;
    if (hidden.empty()) ::usleep(500);
  }
  ASSERT_FALSE(hidden.empty()) << "the run ended before its pages were being written";
  ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
  RunResult r = p.wait();
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(test::list_dir(dir.file("site")), std::vector<std::string>{"index.html"});
  EXPECT_EQ(read_file(dir.file("site/index.html")), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.file(hidden)));
}

// A board of a thousand directories of 50 files each, named and described
// as gen.py names them, with sizes up to 9999999 bytes.
TEST(Site, AnIndexOfAThousandDirectoriesStaysUnder100KB) {
  ScratchDir dir;
  std::string dirs, fms = std::string(75, ' ').replace(0, 4, "\\FMS") + "   \r\n";
  for (int d = 0; d < 1000; ++d) {
    char code[4];
    std::snprintf(code, sizeof code, "%03d", d);
    dirs += std::string("\"DIR") + std::to_string(1000 + d) + "\" \"" + code +
            "\" \"Directory number " + std::to_string(d) + " of the board\"\r\n";
    for (int f = 0; f < 50; ++f) {
      char line[96];
      std::snprintf(line, sizeof line, "F%03d%03d.ZIP   %7d  01-%02d-93 Description of a file", d,
                    f, 9999999 - (d * 50 + f) * 97, f % 28 + 1);
      std::string l = line;
      l.resize(75, ' ');
      fms += l + code + "\r\n";
    }
  }
  write_file(dir.file("QUILLDEX.DIR"), dirs);
  write_file(dir.file("FILES.FMS"), fms);
  write_file(dir.file("QUILLDEX.CFG"),
             "FILES.FMS\r\nQUILLDEX.DIR\r\nLIST.TXT\r\nBenchmark board master list\r\nA\r\nN\r\n"
             "\r\n\r\n\r\n0,32767\r\n");
  RunResult r = run_quilldex(dir.path(), {"--site", "site"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::list_dir(dir.file("site")).size(), 1001u);
  EXPECT_LT(std::filesystem::file_size(dir.file("site/index.html")), 100000u);
  EXPECT_EQ(rows_of(checked_page(dir.file("site/index.html"))).size(), 1000u);
}

TEST(Site, UsageErrorsAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--atom", "a.xml"}, 1, "--atom needs --new-files DAYS PATH"},
      {{"--new-files", "7", "N.TXT", "--site-url", kUrl}, 1, "--site-url needs --atom"},
      {{"--new-files", "7", "N.TXT", "--atom", "a", "--site-url", "ftp://x"},
       1,
       "--site-url needs a URL beginning with http:// or https://"},
      {{"--new-files", "7", "N.TXT", "--atom", "a", "--site-url", "http://x y"},
       1,
       "--site-url needs a URL beginning with http:// or https://"},
      {{"--site"}, 1, "--site needs a directory"},
      {{"--site", "."}, 1, "Site directory holds the config file QUILLDEX.CFG"},
      {{"--site", "www", "--json", "www/c.json"},
       1,
       "Site directory holds the JSON file www/c.json"},
      {{"--site", "www", "--new-files", "7", "N.TXT", "--atom", "www/../www/a.atom"},
       1,
       "Site directory holds the Atom feed file www/../www/a.atom"},
      {{"--site", "MASTER.TXT"}, 1, "Output file is also the master list file MASTER.TXT"},
      {{"--site", "www", "--html", "www"}, 1, "Output file is also the site file www"},
      {{"--site", "mine"},
       1,
       "Unable to open site directory mine : it holds logo.png, which the site does not make"},
      {{"--site", "nodir/www"}, 1, "Unable to open site directory nodir/www : No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ScratchDir dir;
    test::copy_example_board(dir);
    std::filesystem::create_directory(dir.file("www"));
    std::filesystem::create_directory(dir.file("mine"));
    write_file(dir.file("mine/logo.png"), "png");
    write_file(dir.file("MASTER.TXT"), "old list");
    const Snapshot before = snapshot(dir.path());
    RunResult r = run_quilldex(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    Snapshot after = snapshot(dir.path());
    for (const std::string& n : names(after))
      if (n.rfind("$QXTEMP.", 0) == 0) after.erase(n);  // a failed run leaves them, as designed
    EXPECT_TRUE(after == before);
  }
}

TEST(SiteBrowser, TheIndexAndAPageShowAndFetchNothing) {
  ScratchDir dir;
  test::BoardPlan plan;
  plan.entries = 6000;
  plan.dirs = 2;
  test::write_board(plan, dir.path());
  ASSERT_EQ(run_quilldex(dir.path(), {"--site", "site"}).status, 0);
  test::copy_example_board(dir);
  ASSERT_EQ(run_quilldex(dir.path(), {"--site", "example"}).status, 0);
  const std::string big = "area1.html";  // a directory's first page of two
  test::Browser b;
  for (const std::string& page :
       {dir.file("example/index.html"), dir.file("example/games.html"), dir.file("site/" + big)}) {
    SCOPED_TRACE(page);
    RunResult dom = b.open(page, {"--dump-dom"});
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_EQ(b.page_requests(), "");
    const bool index = page.ends_with("index.html");
    // A directory's page has its filter box and sort buttons; the index none.
    EXPECT_EQ(dom.out.find("<p class=\"filter\"><input type=\"search\"") != std::string::npos,
              !index);
    EXPECT_NE(dom.out.find(index ? "<a href=\"games.html\">GAMES</a>"
                                 : "<a href=\"index.html\">All directories</a>"),
              std::string::npos);
  }
  EXPECT_NE(b.open(dir.file("site/" + big), {"--dump-dom"}).out.find(" rel=\"next\">Next page</a>"),
            std::string::npos);
  const std::string shots = test::artifacts_dir("site");
  for (const std::string page : {"index", "games"}) {
    for (auto [w, h] : {std::pair{1280u, 800u}, {390u, 844u}}) {
      const std::string shot = shots + "/" + page + std::string("-") + std::to_string(w) +
                               std::string("x") + std::to_string(h) + ".png";
      std::filesystem::remove(shot);
      RunResult r =
          b.open(dir.file("example/" + page + ".html"),
                 {"--screenshot=" + shot, std::string("--window-size=") + std::to_string(w) +
                                              std::string(",") + std::to_string(h)});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(b.page_requests(), "");
      EXPECT_EQ(test::png_size(read_file(shot)), std::make_pair(w, h)) << shot;
    }
  }
}

}  // namespace
}  // namespace qx
