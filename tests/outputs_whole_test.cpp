// Every output whole on any number of processors: a board of 300 000
// entry lines, some 150 batches, enough to fill each output's queue of 32
// five times over, listed with the HTML page, the JSON catalogue and the
// new-files list beside the master list, on one, two, three and four
// processors (taskset) and on all, three runs each. Every output of the first run must hold exactly
// the master list's entries in its order: the page's and the catalogue's
// sections against the list's headings and entries, the new-files list
// against the dates of the list's entries; and every later run must give
// the same files byte for byte.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/newfiles/new_files.h"
#include "quilldex/run_clock.h"
#include "support/board.h"
#include "support/support.h"

namespace qx {
namespace {

using test::read_file;
using test::RunResult;

constexpr char kEpoch[] = "820454400";  // 1996-01-01 00:00 UTC
constexpr int kDays = 1460;             // new from 1992-01-02: most of the board's years
constexpr int kRuns = 3;

struct Entry {
  std::string name;
  std::int32_t datekey = 0;
  bool operator==(const Entry&) const = default;
};
struct Section {
  std::string dir;
  long long heading_files = -1;  // the heading's "Number of files", where there is one
  std::vector<Entry> entries;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t e; (e = text.find("\r\n", at)) != std::string::npos; at = e + 2)
    out.push_back(text.substr(at, e - at));
  return out;
}

// The sections of a list in the master list's layout (the master list and
// the new-files list): each heading box's name and count, then the entry
// lines under it (continuation lines begin with a blank or are empty).
std::vector<Section> sections_of_list(const std::string& list) {
  const std::vector<std::string> lines = lines_of(list);
  auto heading = [](const std::string& l) {
    return l.rfind("\xB3 ", 0) == 0 && l.find(" \xB3 ") == 15;
  };
  std::vector<Section> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l[0] == '\xDA') {  // a box: a heading, the banner or the totals
      if (i + 3 < lines.size() && heading(lines[i + 1])) {
        Section s;
        s.dir = lines[i + 1].substr(2, 13);
        s.dir.erase(s.dir.find_last_not_of(' ') + 1);
        const std::string& counts = lines[i + 3];
        const std::size_t at = counts.find("Number of files: ");
        if (at != std::string::npos) s.heading_files = std::stoll(counts.substr(at + 17));
        out.push_back(s);
        i += 6;  // to the last line of the heading box
        continue;
      }
      if (!out.empty()) break;  // the totals
      continue;
    }
    if (out.empty() || l.empty() || l[0] == ' ') continue;
    Entry e;
    e.name = l.substr(0, l.find(' '));
    if (e.name[0] == '=') e.name.erase(0, 1);
    // mm-dd-yy at columns 23-30
    const std::string d = l.substr(23, 8);
    e.datekey = std::stoi(d.substr(6, 2)) * 10000 + std::stoi(d.substr(0, 2)) * 100 +
                std::stoi(d.substr(3, 2));
    out.back().entries.push_back(e);
  }
  return out;
}

// The JSON catalogue's directories and their entries' names, in order: a
// "name" key in an object of the "directories" array (depth 3) begins a
// directory, one in an object of its "entries" (depth 5) is an entry's.
std::vector<Section> sections_of_json(const std::string& json) {
  std::vector<Section> out;
  int depth = 0;
  std::string_view last;  // the last string read whole
  const std::string_view all(json);
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      std::size_t e = i + 1;
      for (; e < json.size() && json[e] != '"'; ++e)
        if (json[e] == '\\') ++e;
      last = all.substr(i + 1, e - i - 1);
      i = e;
      continue;
    }
    if (c == ':' && last == "name") {
      std::size_t v = json.find('"', i);
      const std::string value = json.substr(v + 1, json.find('"', v + 1) - v - 1);
      if (depth == 3) out.push_back(Section{value, -1, {}});
      if (depth == 5 && !out.empty()) out.back().entries.push_back(Entry{value, 0});
      last = {};
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
  }
  return out;
}

// The page's sections (their headings' names) and each row's first cell.
std::vector<Section> sections_of_html(const std::string& html) {
  std::vector<Section> out;
  const std::string open = "<section id=\"dir-";
  for (std::size_t at = html.find(open); at != std::string::npos;) {
    const std::size_t next = html.find(open, at + 1);
    const std::size_t end = next == std::string::npos ? html.size() : next;
    Section s;
    const std::size_t h2 = html.find('>', html.find("<h2", at)) + 1;
    s.dir = html.substr(h2, html.find(" <span>", h2) - h2);
    const std::string row = "<tr><td>";
    for (std::size_t r = html.find(row, at); r < end; r = html.find(row, r + 1)) {
      Entry e;
      e.name = html.substr(r + row.size(), html.find("</td>", r) - r - row.size());
      s.entries.push_back(e);
    }
    out.push_back(s);
    at = next;
  }
  return out;
}

// "" when the rendition's sections hold the list's entries by name in its
// order; else where they first differ.
std::string same_entries(const std::vector<Section>& list, const std::vector<Section>& got) {
  if (got.size() != list.size())
    return std::to_string(got.size()) + " sections for " + std::to_string(list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    const Section& want = list[k];
    const Section& s = got[k];
    if (s.dir != want.dir) return "section " + std::to_string(k) + " is " + s.dir;
    if (s.entries.size() != want.entries.size())
      return s.dir + ": " + std::to_string(s.entries.size()) + " entries under a heading of " +
             std::to_string(want.heading_files);
    for (std::size_t i = 0; i < want.entries.size(); ++i)
      if (s.entries[i].name != want.entries[i].name)
        return s.dir + " entry " + std::to_string(i) + ": " + s.entries[i].name + " for " +
               want.entries[i].name;
  }
  return "";
}

// The new-files list the master list's entries call for: in each section,
// those dated on or after the first new day (or later than today), newest
// first, equal dates by name; sections without any left out.
std::vector<Section> new_files_of(const std::vector<Section>& list) {
  const std::int32_t first = first_new_date(read_run_clock(kEpoch).local, kDays);
  std::vector<Section> out;
  for (const Section& s : list) {
    Section n{s.dir, -1, {}};
    for (const Entry& e : s.entries)
      if (new_entry_date(e.datekey, first) != 0) n.entries.push_back(e);
    std::stable_sort(n.entries.begin(), n.entries.end(), [&](const Entry& a, const Entry& b) {
      const std::int32_t da = new_entry_date(a.datekey, first);
      const std::int32_t db = new_entry_date(b.datekey, first);
      return da != db ? da > db : a.name < b.name;  // std::string compares bytes as unsigned
    });
    if (!n.entries.empty()) out.push_back(n);
  }
  return out;
}

// Every output of a run against the master list of the run.
void check_whole(std::map<std::string, std::string>& files, const test::BoardPlan& plan,
                 const test::BoardSummary& board) {
  const std::vector<Section> list = sections_of_list(files["MASTER.TXT"]);
  ASSERT_EQ(list.size(), plan.dirs);
  std::size_t listed = 0;
  for (const Section& s : list) {
    EXPECT_EQ(static_cast<long long>(s.entries.size()), s.heading_files) << s.dir;
    listed += s.entries.size();
  }
  EXPECT_GE(listed, board.listed);  // a code under two directories lists some twice
  EXPECT_EQ(same_entries(list, sections_of_html(files["p.html"])), "") << "page";
  EXPECT_EQ(same_entries(list, sections_of_json(files["c.json"])), "") << "catalogue";
  const std::vector<Section> want_new = new_files_of(list);
  std::size_t fresh = 0;
  for (const Section& s : want_new) fresh += s.entries.size();
  EXPECT_GT(fresh, listed / 3);
  EXPECT_LT(fresh, listed);
  EXPECT_EQ(same_entries(want_new, sections_of_list(files["n.txt"])), "") << "new files";
}

TEST(OutputsWhole, EveryOutputHoldsTheListsEntriesOnAnyNumberOfProcessors) {
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "taskset is needed";
  if (test::through_emulator({test::program("quilldex")}).size() != 1)
    GTEST_SKIP() << "emulated build";  // taskset starts the program itself
  test::ScratchDir dir;
  test::BoardPlan plan;
  plan.entries = 300000;
  plan.files = 6;
  plan.dirs = 12;
  const test::BoardSummary board = test::write_board(plan, dir.path());

  // The first one to four processors this process may use, then all.
  cpu_set_t mask;
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<std::string> cpu_sets;
  std::string set;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpu_sets.size() < 4; ++cpu) {
    if (!CPU_ISSET(cpu, &mask)) continue;
    set += (set.empty() ? "" : ",") + std::to_string(cpu);
    cpu_sets.push_back(set);
  }
  cpu_sets.push_back("");  // all

  test::RunOptions opts;
  opts.cwd = dir.path();
  opts.env["TERM"] = "dumb";
  opts.env["TZ"] = "UTC";
  opts.env["SOURCE_DATE_EPOCH"] = kEpoch;
  opts.timeout_seconds = 600;
  const char* outputs[] = {"MASTER.TXT", "p.html", "c.json", "n.txt"};
  std::map<std::string, std::string> first;  // the first run's files
  for (const std::string& cpus : cpu_sets) {
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE("processors " + (cpus.empty() ? std::string("all") : cpus) + ", run " +
                   std::to_string(run));
      std::vector<std::string> argv;
      if (!cpus.empty()) argv = {"/usr/bin/taskset", "-c", cpus};
      for (const char* a : {"--html", "p.html", "--json", "c.json", "--new-files"})
        argv.push_back(a);
      argv.insert(argv.end(), {std::to_string(kDays), "n.txt"});
      argv.insert(argv.begin() + (cpus.empty() ? 0 : 3), test::program("quilldex"));
      const RunResult r = test::run(argv, opts);
      ASSERT_EQ(r.status, 0) << r.err;
      std::map<std::string, std::string> files;
      for (const char* o : outputs) files[o] = read_file(dir.file(o));
      if (first.empty()) {
        // Checked whole; every later run must give the same files.
        SCOPED_TRACE("checked whole");
        check_whole(files, plan, board);
        first = files;
        continue;
      }
      bool same = true;
      for (const char* o : outputs) {
        EXPECT_TRUE(files[o] == first[o]) << o << " differs from the first run's";
        same = same && files[o] == first[o];
      }
      if (!same) check_whole(files, plan, board);  // says what is missing
    }
  }
}

}  // namespace
}  // namespace qx
