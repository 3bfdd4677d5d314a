// quilldex --html and --json: the example board's page and catalogue
// against reviewed files, checked by the schema, an HTML5 parser and a
// validator; exactly the master list's entries in its order in every sort
// order; a catalogue of troublesome bytes escaped; the master list the
// same with or without them; outputs refused when they name an input, the
// list or each other; a failure in either leaving every old output as it
// was; and the page opened in a headless browser with no network, its
// screenshots kept as artifacts.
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
#include "textfile/cp437.h"

namespace qx {
namespace {

using test::read_file;
using test::RunResult;
using test::ScratchDir;
using test::write_file;

constexpr char kEpoch[] = "733665600";  // 1993-04-01 12:00 UTC

std::string checker() {
  return test::source_dir() + "/tests/support/web_check.py";
}
std::string fixture(const std::string& name) {
  return test::source_dir() + "/tests/fixtures/web/" + name;
}

RunResult check_json(const std::string& path) {
  return test::run({"/usr/bin/python3", checker(), "json", path,
                    test::source_dir() + "/docs/catalogue.schema.json"});
}
RunResult check_html(const std::string& path) {
  return test::run({"/usr/bin/python3", checker(), "html", path});
}

std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t e; (e = s.find(sep, at)) != std::string::npos; at = e + sep.size())
    out.push_back(s.substr(at, e - at));
  out.push_back(s.substr(at));  // empty after a final separator
  return out;
}

// Runs quilldex in dir with the arguments, the clock fixed.
RunResult run_quilldex(const std::string& dir, std::vector<std::string> args,
                       std::map<std::string, std::string> env = {}, long long size_limit = -1) {
  test::RunOptions opts;
  opts.cwd = dir;
  opts.env = std::move(env);
  opts.env["TERM"] = "dumb";
  opts.env["SOURCE_DATE_EPOCH"] = kEpoch;
  opts.file_size_limit = size_limit;
  return test::run_program("quilldex", args, opts);
}

// Every file of a directory with its bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& dir) {
  Snapshot files;
  for (const std::string& n : test::list_dir(dir)) {
    if (std::filesystem::is_regular_file(dir + "/" + n)) files[n] = read_file(dir + "/" + n);
  }
  return files;
}
// The names of the files that differ between two snapshots; empty when none.
std::string changed(const Snapshot& a, const Snapshot& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end())
      out += " -" + name;
    else if (it->second != bytes)
      out += " ~" + name;
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += " +" + name;
  return out;
}

TEST(Web, TheExampleBoardsPageAndCatalogueAsReviewed) {
  ScratchDir with, without;
  test::copy_example_board(with);
  test::copy_example_board(without);
  RunResult r = run_quilldex(with.path(), {"--html", "files.html", "--json", "files.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult plain = run_quilldex(without.path(), {});
  ASSERT_EQ(plain.status, 0) << plain.err;

  EXPECT_EQ(read_file(with.file("files.json")), read_file(fixture("example.json")));
  EXPECT_EQ(read_file(with.file("files.html")), read_file(fixture("example.html")));
  RunResult j = check_json(with.file("files.json"));
  EXPECT_EQ(j.status, 0) << j.err;
  RunResult h = check_html(with.file("files.html"));
  EXPECT_EQ(h.status, 0) << h.err;
  EXPECT_EQ(h.out.find("external\t"), std::string::npos) << h.out;
  RunResult tidy = test::run({"/usr/bin/tidy", "-q", "-e", with.file("files.html")});
  EXPECT_EQ(tidy.status, 0) << tidy.err;
  EXPECT_EQ(tidy.err, "");

  // Asking for them changes nothing else: the same list, the same screen,
  // and without them no other file appears.
  EXPECT_EQ(read_file(with.file("MASTER.TXT")), read_file(without.file("MASTER.TXT")));
  EXPECT_EQ(r.out, plain.out);
  Snapshot a = snapshot(with.path());
  a.erase("files.html");
  a.erase("files.json");
  EXPECT_EQ(changed(a, snapshot(without.path())), "");
}

// The sections of a master list: each directory's name and its entries,
// each as its name and its number of lines in the list.
struct Listed {
  std::string dir;
  std::vector<std::pair<std::string, std::size_t>> entries;
  bool operator==(const Listed&) const = default;
};
std::vector<Listed> sections_of_list(const std::string& list) {
  const std::vector<std::string> lines = split(list, "\r\n");
  auto heading = [](const std::string& l) {
    return l.rfind("\xB3 ", 0) == 0 && l.find(" \xB3 ") == 15;
  };
  std::vector<Listed> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l[0] == '\xDA') {  // a box: a directory's heading, else the banner or the totals
      if (i + 1 < lines.size() && heading(lines[i + 1])) {
        std::string name = lines[i + 1].substr(2, 13);
        name.erase(name.find_last_not_of(' ') + 1);
        out.push_back({name, {}});
        i += 6;  // to the last line of the heading box
        continue;
      }
      if (!out.empty()) break;
      continue;
    }
    if (out.empty()) continue;
    if (l.empty() && i + 1 < lines.size() && lines[i + 1][0] == '\xDA') continue;
    if (l.empty() || l[0] == ' ') {
      if (!out.back().entries.empty()) ++out.back().entries.back().second;
      continue;
    }
    std::string name = l.substr(0, l.find(' '));
    if (name[0] == '=') name.erase(0, 1);
    out.back().entries.push_back({name, 1});
  }
  return out;
}
// The same from the checker's account of the catalogue or the page.
std::vector<Listed> sections_of(const std::string& checked) {
  std::vector<Listed> out;
  for (const std::string& line : split(checked, "\n")) {
    if (line.empty()) continue;
    std::vector<std::string> f = split(line, "\t");
    if (f[0] == "dir") out.push_back({f[1], {}});
    if (f[0] == "h2") out.push_back({f[1].substr(0, f[1].find(' ')), {}});
    // An entry's lines follow its name, dates and the number of a numbered one.
    if (f[0] == "entry")
      out.back().entries.push_back({f[1], f.size() - 4 - (f[4].rfind("number=", 0) == 0)});
    if (f[0] == "row") out.back().entries.push_back({f[1], split(f[4] + "x", "↵").size()});
  }
  return out;
}

TEST(Web, ExactlyTheListsEntriesInItsOrderForEveryOrder) {
  for (auto [sort, rev] : {std::pair{'A', 'N'}, {'A', 'Y'}, {'D', 'N'}, {'D', 'Y'}}) {
    SCOPED_TRACE(std::string(1, sort) + rev);
    ScratchDir dir;
    test::BoardPlan plan;
    plan.entries = 3000;
    plan.files = 3;
    plan.sorttype = sort;
    plan.revsort = rev;
    test::write_board(plan, dir.path());
    RunResult r = run_quilldex(dir.path(), {"--json", "c.json", "--html", "c.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Listed> listed = sections_of_list(read_file(dir.file("MASTER.TXT")));
    ASSERT_EQ(listed.size(), plan.dirs);
    std::size_t entries = 0;
    for (const Listed& s : listed) entries += s.entries.size();
    EXPECT_GT(entries, plan.entries / 2);
    RunResult j = check_json(dir.file("c.json"));
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_TRUE(sections_of(j.out) == listed);
    RunResult h = check_html(dir.file("c.html"));
    ASSERT_EQ(h.status, 0) << h.err;
    EXPECT_TRUE(sections_of(h.out) == listed);
  }
}

// A catalogue line of the fixed columns: name, size, date, description,
// code, filled to 78 characters.
std::string fms_line(const std::string& text, const std::string& code) {
  EXPECT_LE(text.size(), 75u) << text;
  std::string l = text;
  l.resize(75, ' ');
  return l + code + "\r\n";
}

TEST(Web, TroublesomeBytesAreEscapedAndShownAsWritten) {
  ScratchDir dir;
  const std::string descs[] = {
      "<script>alert('x')</script> & \"quoted\"",
      "Box \xC9\xCD\xBB\xBA\xC8\xCD\xBC caf\x82 na\x8Fve \x84\x94\x81 \xE1 \xAB\xAC",
      "Controls \x01\x02\x07\x08\x09\x0B\x0C\x1B[1m\x7F end",
      "</td></table><!-- &amp; &#0; \\ \\u0000",
  };
  std::string fms = fms_line("\\FMS TOP", "   ");
  for (std::size_t i = 0; i < std::size(descs); ++i) {
    std::string name = "FILE" + std::to_string(i) + ".ZIP";
    name.resize(13, ' ');
    fms += fms_line(name + "   1234  01-15-93 " + descs[i], "GEN");
    fms += fms_line("  more: " + descs[i], "GEN");
  }
  write_file(dir.file("FILES.FMS"), fms);
  write_file(dir.file("QUILLDEX.DIR"), "\"<DIR>&\" \"GEN\" \"Odd \xB3 bytes & <tags>\"\r\n");
  write_file(dir.file("QUILLDEX.CFG"),
             "FILES.FMS\r\nQUILLDEX.DIR\r\nLIST.TXT\r\nA <b>&</b> \xB0\xB1\xB2\r\nA\r\nN\r\n"
             "\r\n\r\n\r\n0,32767\r\n");
  RunResult r = run_quilldex(dir.path(), {"--json", "o.json", "--html", "o.html"});
  ASSERT_EQ(r.status, 0) << r.err;

  RunResult j = check_json(dir.file("o.json"));
  ASSERT_EQ(j.status, 0) << j.err;
  RunResult h = check_html(dir.file("o.html"));
  ASSERT_EQ(h.status, 0) << h.err;
  RunResult tidy = test::run({"/usr/bin/tidy", "-q", "-e", dir.file("o.html")});
  EXPECT_EQ(tidy.status, 0) << tidy.err;
  EXPECT_EQ(tidy.err, "");

  // Trailing blanks are the list's to drop; every other byte is there.
  auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
  std::string want_json, want_html;
  for (std::size_t i = 0; i < std::size(descs); ++i) {
    const std::string d = cp437_to_utf8(trimmed(descs[i]));
    const std::string more = cp437_to_utf8(trimmed("more: " + descs[i]));
    want_json +=
        "entry\tFILE" + std::to_string(i) + ".ZIP\t01-15-93\t1993-01-15\t" + d + "\t" + more + "\n";
    want_html += "row\tFILE" + std::to_string(i) + ".ZIP\t1234\t01-15-93\t" + d + "↵" + more + "\n";
  }
  EXPECT_EQ(j.out, "dir\t<DIR>&\n" + want_json);
  EXPECT_EQ(h.out, "title\t" + cp437_to_utf8("A <b>&</b> \xB0\xB1\xB2") +
                       " - Master List of Download Files\nh2\t<DIR>& " +
                       cp437_to_utf8("Odd \xB3 bytes & <tags>") + "\n" + want_html);
}

TEST(Web, AnOutputNamingAnInputTheListOrTheOtherIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string what, path;
  };
  const std::vector<Case> cases = {
      {{"--html", "QUILLDEX.CFG"}, "config", "QUILLDEX.CFG"},
      {{"--json", "quilldex.dir"}, "directory", "quilldex.dir"},  // DOS names ignore case
      {{"--html", "FILES3.FMS"}, "FMS", "FILES3.FMS"},
      {{"--json", "C:\\HEADER.TXT"}, "header", "C:\\HEADER.TXT"},
      {{"--html", "./FOOTER.TXT"}, "footer", "./FOOTER.TXT"},
      {{"--json", "MASTER.TXT"}, "master list", "MASTER.TXT"},
      {{"--html", "$QXTEMP.DSK"}, "temporary", "$QXTEMP.DSK"},
      {{"--html", "both.out", "--json", "both.out"}, "JSON", "both.out"},
      {{"--json", "same.json", "--html", "C:same.json"}, "JSON", "C:same.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ScratchDir dir;
    test::copy_example_board(dir);
    write_file(dir.file("MASTER.TXT"), "old list");
    const auto before = snapshot(dir.path());
    RunResult r = run_quilldex(dir.path(), c.args, {{"QUILLDEX_DRIVE_C", dir.path()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Output file is also the " + c.what + " file " + c.path),
              std::string::npos)
        << r.err;
    EXPECT_EQ(changed(before, snapshot(dir.path())), "");
  }
}

TEST(Web, AFailureInEitherLeavesEveryOldOutputAsItWas) {
  ScratchDir sizes;
  test::copy_example_board(sizes);
  ASSERT_EQ(run_quilldex(sizes.path(), {"--html", "p.html", "--json", "c.json"}).status, 0);
  const std::size_t list = read_file(sizes.file("MASTER.TXT")).size();
  const std::size_t json = read_file(sizes.file("c.json")).size();
  const std::size_t html = read_file(sizes.file("p.html")).size();
  ASSERT_GT(html, std::max(list, json) + 1000);

  struct Case {
    std::vector<std::string> args;
    long long limit;
    std::string message;
  };
  const std::vector<Case> cases = {
      // Only the page outgrows the limit: a full disk while it is written.
      {{"--html", "p.html", "--json", "c.json"},
       static_cast<long long>(std::max(list, json) + 500),
       "Unable to write HTML file p.html"},
      {{"--html", "p.html", "--json", "nodir/c.json"}, -1, "Unable to open JSON file nodir/c.json"},
      {{"--html", "sub", "--json", "c.json"}, -1, "Unable to open HTML file sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    test::copy_example_board(dir);
    write_file(dir.file("MASTER.TXT"), "old list");
    write_file(dir.file("p.html"), "old page");
    write_file(dir.file("c.json"), "old catalogue");
    std::filesystem::create_directory(dir.file("sub"));
    const auto before = snapshot(dir.path());
    RunResult r = run_quilldex(dir.path(), c.args, {}, c.limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    Snapshot after = snapshot(dir.path());
    for (const std::string& n : test::list_dir(dir.path())) {
      if (n.rfind("$QXTEMP.", 0) == 0) after.erase(n);  // a failed run leaves them, as designed
    }
    EXPECT_EQ(changed(before, after), "");
  }
}

// A terminating signal while the outputs are written removes every new
// file, the page's and the catalogue's as well as the list's, and leaves
// the old ones.
TEST(Web, ASignalRemovesEveryNewFileAndLeavesTheOldOnes) {
  ScratchDir dir;
  test::BoardPlan plan;
  plan.entries = 100000;
  test::write_board(plan, dir.path());
  for (const char* f : {"MASTER.TXT", "p.html", "c.json"}) write_file(dir.file(f), "old");
  test::RunOptions opts;
  opts.cwd = dir.path();
  opts.env["TERM"] = "dumb";
  test::RunningProgram p(
      test::through_emulator({test::program("quilldex"), "--html", "p.html", "--json", "c.json"}),
      opts);
  auto new_files = [&] {
    std::vector<std::string> found;
    for (const std::string& n : test::list_dir(dir.path()))
      if (n.find(".new.") != std::string::npos) found.push_back(n.substr(0, n.find(".new.")));
    return found;
  };
  // Until all three new files stand beside the old ones.
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    seen = new_files() == std::vector<std::string>{".MASTER.TXT", ".c.json", ".p.html"};
    if (!seen) ::usleep(500);
  }
  ASSERT_TRUE(seen) << "the run ended before its outputs were being written";
  ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
  RunResult r = p.wait();
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(new_files(), std::vector<std::string>{});
  for (const char* f : {"MASTER.TXT", "p.html", "c.json"}) EXPECT_EQ(read_file(dir.file(f)), "old");
}

// The catalogue is read once however many outputs are asked for: the
// same calls that open, map and read the FMS files, with the same byte
// counts, with the page and the catalogue as without them, and each file
// opened once. On one processor, where the list reads its lines on its own
// thread and so in the same pieces every time.
TEST(Web, TheCatalogueIsReadOnceForAllOutputs) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &set)) ++cpu;
  using Calls = std::map<std::string, std::map<std::string, std::pair<int, long>>>;
  std::string traced;  // the last run's calls on the FMS files, for a failure's message
  auto fms_calls = [cpu, &traced](const std::vector<std::string>& args) {
    ScratchDir dir;
    test::copy_example_board(dir);
    std::vector<std::string> argv = {"/usr/bin/taskset",
                                     "-c",
                                     std::to_string(cpu),
                                     "/usr/bin/strace",
                                     "-f",
                                     "-y",
                                     "-qq",
                                     "-o",
                                     dir.file("trace"),
                                     "-e",
                                     "trace=open,openat,mmap,read,pread64,readv,preadv,preadv2"};
    for (const std::string& a : test::through_emulator({test::program("quilldex")}))
      argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    test::RunOptions opts;
    opts.cwd = dir.path();
    opts.env["TERM"] = "dumb";
    opts.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak check cannot run traced
    RunResult r = test::run(argv, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    // Lines such as: 123 pread64(4</tmp/x/FILES1.FMS>, "..."..., 4096, 0) = 2320
    // or 123 openat(AT_FDCWD</tmp/x>, "FILES1.FMS", O_RDONLY|...) = 4
    // A call that another thread's call interrupted is split in two lines,
    // "<unfinished ...>" and "<... call resumed>": joined here.
    std::vector<std::string> lines;
    std::map<std::string, std::string> unfinished;  // by thread id
    for (const std::string& l : split(read_file(dir.file("trace")), "\n")) {
      const std::string tid = l.substr(0, l.find(' '));
      if (std::size_t u = l.find(" <unfinished ...>"); u != std::string::npos) {
        unfinished[tid] = l.substr(0, u);
      } else if (std::size_t r = l.find(" resumed>"); r != std::string::npos) {
        lines.push_back(unfinished[tid] + l.substr(r + 9));
      } else {
        lines.push_back(l);
      }
    }
    Calls calls;  // file: call: count, sum of results
    traced.clear();
    for (const std::string& line : lines) {
      std::size_t open = line.find('('), at = line.find(".FMS"), eq = line.rfind(") = ");
      if (open == std::string::npos || at == std::string::npos || eq == std::string::npos) continue;
      traced += line + "\n";
      const std::size_t name = line.find_first_not_of(' ', line.find(' '));  // after the thread id
      std::string call = line.substr(name, open - name);
      std::size_t from = line.find_last_of("/\"", at) + 1;
      auto& [count, sum] = calls[line.substr(from, at + 4 - from)][call];
      ++count;
      if (call.find("read") != std::string::npos) sum += std::stol(line.substr(eq + 4));
    }
    return calls;
  };
  const Calls plain = fms_calls({});
  ASSERT_EQ(plain.size(), 3u);
  for (const auto& [file, calls] : plain) {
    auto opened = calls.find("openat");
    ASSERT_NE(opened, calls.end()) << file << " in\n" << traced;
    EXPECT_EQ(opened->second.first, 1) << file;
  }
  EXPECT_EQ(fms_calls({"--html", "p.html", "--json", "c.json"}), plain);
  EXPECT_EQ(fms_calls({"--json", "c.json"}), plain);
}

TEST(Web, DosPathsAreMappedLikeEveryOtherPath) {
  ScratchDir dir;
  test::copy_example_board(dir);
  std::filesystem::create_directory(dir.file("www"));
  RunResult r =
      run_quilldex(dir.path(), {"--html", "C:\\WWW\\FILES.HTM", "--json", "d:Files.Jsn"},
                   {{"QUILLDEX_DRIVE_C", dir.path()}, {"QUILLDEX_DRIVE_D", dir.file("www")}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::list_dir(dir.file("www")), (std::vector<std::string>{"FILES.HTM", "Files.Jsn"}));
  EXPECT_EQ(check_json(dir.file("www/Files.Jsn")).status, 0);
}

// A board of numbered entries and lines with oddities: the catalogue
// follows the schema, and every output's fields are those of the records
// the list was sorted by (a blank size field makes the date the size, 1,
// and the description's words the date), with each entry number apart
// from its description.
TEST(Web, NumberedEntriesAndOddLinesAsTheScanReadThem) {
  ScratchDir dir;
  std::string fms = fms_line("\\FMS TOP", "   ");
  fms += fms_line("GAMES12.ZIP       345  01-15-93 Assorted card games", "GAM");
  fms += fms_line("BLANK.ZIP              01-15-93 Cards for two", "GAM");
  fms += fms_line("=MEMBERS.ZIP     4096  11-02-93  3 Members-only door pack", "GAM");
  fms += fms_line("=TOOLS.ZIP      30720  03-02-93   12  Sysop tools", "GAM");
  fms += fms_line("  for the board", "GAM");
  fms += fms_line("=HIDDEN.ZIP       100  03-02-93  -2 Kept off the list", "GAM");
  fms += fms_line("SHIFT.ZIP          345  01-15-93 One column late", "GAM");
  write_file(dir.file("FILES.FMS"), fms);
  write_file(dir.file("QUILLDEX.DIR"), "\"GAMES\" \"GAM\" \"Games\"\r\n");
  write_file(dir.file("QUILLDEX.CFG"),
             "FILES.FMS\r\nQUILLDEX.DIR\r\nLIST.TXT\r\nBoard\r\nA\r\nN\r\n\r\n\r\n\r\n0,32767\r\n");
  RunResult r = run_quilldex(dir.path(), {"--json", "o.json", "--html", "o.html"});
  ASSERT_EQ(r.status, 0) << r.err;

  RunResult j = check_json(dir.file("o.json"));
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out,
            "dir\tGAMES\n"
            "entry\tBLANK.ZIP\tCards for two\t-\tCards for two\n"
            "entry\tGAMES12.ZIP\t01-15-93\t1993-01-15\tAssorted card games\n"
            "entry\tMEMBERS.ZIP\t11-02-93\t1993-11-02\tnumber=3\tMembers-only door pack\n"
            "entry\tSHIFT.ZIP\t01-15-93\t1993-01-15\tOne column late\n"
            "entry\tTOOLS.ZIP\t03-02-93\t1993-03-02\tnumber=12\tSysop tools\tfor the board\n");
  const std::string json = read_file(dir.file("o.json"));
  EXPECT_NE(json.find("{\"name\": \"BLANK.ZIP\", \"size\": 1, \"date\": \"Cards for two\", "
                      "\"description\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"iso_date\": \"1993-11-02\", \"number\": 3, \"description\""),
            std::string::npos)
      << json;

  RunResult h = check_html(dir.file("o.html"));
  ASSERT_EQ(h.status, 0) << h.err;
  EXPECT_EQ(h.out,
            "title\tBoard - Master List of Download Files\n"
            "h2\tGAMES Games\n"
            "row\tBLANK.ZIP\t1\tCards for two\tCards for two\n"
            "row\tGAMES12.ZIP\t345\t01-15-93\tAssorted card games\n"
            "row\tMEMBERS.ZIP\t4096\t11-02-93\t[No.\u00A03] Members-only door pack\n"
            "row\tSHIFT.ZIP\t345\t01-15-93\tOne column late\n"
            "row\tTOOLS.ZIP\t30720\t03-02-93\t[No.\u00A012] Sysop tools↵for the board\n");
  // The sizes are those of the list's totals: the records' own.
  EXPECT_NE(read_file(dir.file("LIST.TXT")).find("35507"), std::string::npos);
}

// The run's clock: a SOURCE_DATE_EPOCH that is no whole number of seconds
// up to the end of 9999 ends the run before anything is made, saying so;
// a local offset that RFC 3339 cannot write gives the time in UTC.
TEST(Web, TheClockFromSourceDateEpochAndTz) {
  const std::vector<std::string> args = {"--html",      "o.html", "--json", "o.json",
                                         "--new-files", "7",      "NEW.TXT"};
  auto run_with = [&](const ScratchDir& dir, const std::map<std::string, std::string>& env) {
    test::RunOptions opts;
    opts.cwd = dir.path();
    opts.env = env;
    opts.env["TERM"] = "dumb";
    if (!env.count("SOURCE_DATE_EPOCH")) opts.unset_env.push_back("SOURCE_DATE_EPOCH");
    std::vector<std::string> argv = {test::program("quilldex")};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(test::through_emulator(argv), opts);
  };
  const std::string reason =
      " : not a whole number of seconds from 0 to 253402300799 (the end of 9999)\n";
  for (const char* bad : {"253402300800", "9223372036854775807", "99999999999999999999", "-1", "+5",
                          "1.5", " 1", "1e9", "yesterday"}) {
    SCOPED_TRACE(bad);
    ScratchDir dir;
    test::copy_example_board(dir);
    write_file(dir.file("MASTER.TXT"), "old list");
    const Snapshot before = snapshot(dir.path());
    RunResult r = run_with(dir, {{"SOURCE_DATE_EPOCH", bad}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Invalid SOURCE_DATE_EPOCH \"" + std::string(bad) + "\"" + reason);
    EXPECT_EQ(changed(before, snapshot(dir.path())), "");
  }

  struct Good {
    std::map<std::string, std::string> env;
    std::string made;  // a whole time, or the end of one after "*"
    std::string updated;
  };
  const Good good[] = {
      {{{"SOURCE_DATE_EPOCH", "253402300799"}},
       "9999-12-31T23:59:59+00:00",
       "Last Updated 12/31/9999 at 11:59pm"},
      {{{"SOURCE_DATE_EPOCH", "0"}, {"TZ", "XXX+24"}},
       "1970-01-01T00:00:00+00:00",
       "Last Updated 1/1/1970 at 0:00am"},
      {{{"TZ", "XXX+24"}}, "*Z", ""},
      {{{"TZ", "XXX-0:00:30"}}, "*Z", ""},
      {{{"TZ", "XXX-5:30"}}, "*+05:30", ""},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.made);
    ScratchDir dir;
    test::copy_example_board(dir);
    RunResult r = run_with(dir, g.env);
    ASSERT_EQ(r.status, 0) << r.err;
    RunResult j = check_json(dir.file("o.json"));
    EXPECT_EQ(j.status, 0) << j.err;
    const std::string json = read_file(dir.file("o.json"));
    const std::size_t at = json.find("\"made\": \"");
    ASSERT_NE(at, std::string::npos);
    const std::string made = json.substr(at + 9, json.find('"', at + 9) - at - 9);
    if (g.made[0] == '*') {
      EXPECT_TRUE(made.ends_with(g.made.substr(1))) << made;
      EXPECT_EQ(made.size(), 19 + g.made.size() - 1) << made;
    } else {
      EXPECT_EQ(made, g.made);
      EXPECT_NE(read_file(dir.file("MASTER.TXT")).find(g.updated), std::string::npos);
      EXPECT_NE(read_file(dir.file("NEW.TXT")).find(g.updated), std::string::npos);
    }
  }
}

using test::artifacts_dir;
using test::Browser;
using test::png_size;

TEST(WebBrowser, TheExamplePageShowsEverythingAndFetchesNothing) {
  ScratchDir dir;
  test::copy_example_board(dir);
  ASSERT_EQ(run_quilldex(dir.path(), {"--html", "files.html", "--json", "files.json"}).status, 0);
  RunResult j = check_json(dir.file("files.json"));
  ASSERT_EQ(j.status, 0) << j.err;
  const std::vector<Listed> catalogue = sections_of(j.out);
  ASSERT_EQ(catalogue.size(), 6u);

  Browser b;
  // The check of the log finds a page's request when there is one.
  write_file(dir.file("fetches.html"),
             "<!DOCTYPE html><html><head><title>t</title></head><body>"
             "<img src=\"http://example.invalid/x.png\" alt=\"\"></body></html>");
  ASSERT_EQ(b.open(dir.file("fetches.html"), {"--dump-dom"}).status, 0);
  EXPECT_EQ(b.page_requests(), "request\thttp://example.invalid/x.png\n");

  RunResult dom = b.open(dir.file("files.html"), {"--dump-dom"});
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_EQ(b.page_requests(), "");
  // The page as the browser built it, script run: every heading, every
  // entry in its place, and the filter box and sort buttons added.
  write_file(dir.file("dom.html"),
             (dom.out.rfind("<!DOCTYPE", 0) == 0 ? "" : "<!DOCTYPE html>\n") + dom.out);
  RunResult shown = check_html(dir.file("dom.html"));
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.find("external\t"), std::string::npos) << shown.out;
  const std::vector<Listed> page = sections_of(shown.out);
  EXPECT_TRUE(page == catalogue);
  for (const char* heading :
       {"h2\tGENERAL General interest: lists, tables and recipes\n",
        "h2\tUTILS Utilities: file, disk and archive tools\n", "h2\tGAMES Games and puzzles\n",
        "h2\tCOMMS Modem, terminal and BBS programs\n",
        "h2\tSYSOPS For system operators (BBS door programs too)\n",
        "h2\tUPLOADS New uploads waiting to be checked\n"})
    EXPECT_NE(shown.out.find(heading), std::string::npos) << heading;
  EXPECT_NE(dom.out.find("<p class=\"filter\"><input type=\"search\""), std::string::npos);
  EXPECT_NE(dom.out.find("<th><button type=\"button\">Filename</button></th>"), std::string::npos);

  // On a desktop screen and on a phone's.
  for (auto [w, h] : {std::pair{1280u, 800u}, {390u, 844u}}) {
    const std::string shot =
        artifacts_dir("web") + "/example-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    std::filesystem::remove(shot);
    RunResult r = b.open(
        dir.file("files.html"),
        {"--screenshot=" + shot, "--window-size=" + std::to_string(w) + "," + std::to_string(h)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(b.page_requests(), "");
    EXPECT_EQ(png_size(read_file(shot)), std::make_pair(w, h)) << shot;
  }
}

// The inline script at work: a probe appended to the page presses the
// column headings and types into the filter box, then writes down what
// the tables show.
TEST(WebBrowser, TheScriptSortsByColumnAndFilters) {
  ScratchDir dir;
  test::copy_example_board(dir);
  ASSERT_EQ(run_quilldex(dir.path(), {"--html", "files.html"}).status, 0);
  std::string page = read_file(dir.file("files.html"));
  const std::string probe = R"js(<script>
window.addEventListener("load", function () {
  var out = [];
  function names(where) {
    return Array.prototype.map.call(document.querySelectorAll(where + " tbody tr"), function (r) {
      return r.hidden || r.closest("section").hidden ? "" : r.cells[0].textContent;
    }).filter(Boolean).join(",");
  }
  var heads = document.querySelectorAll("#dir-1 thead button");
  heads[1].click(); out.push("size up " + names("#dir-1"));
  heads[1].click(); out.push("size down " + names("#dir-1"));
  heads[2].click(); out.push("date up " + names("#dir-1"));
  heads[0].click(); heads[0].click(); out.push("name down " + names("#dir-1"));
  var box = document.querySelector(".filter input");
  box.value = "TIDE";
  box.dispatchEvent(new Event("input"));
  setTimeout(function () {
    out.push("filtered " + names("main") + " in " +
             document.querySelectorAll("main section:not([hidden])").length +
             document.querySelector(".filter span").textContent);
    var pre = document.createElement("pre");
    pre.id = "probe";
    pre.textContent = out.join("\n");
    document.body.appendChild(pre);
  }, 1000);
});
</script>
)js";
  const std::size_t end = page.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  write_file(dir.file("probe.html"), page.insert(end, probe));
  Browser b;
  RunResult dom = b.open(dir.file("probe.html"), {"--virtual-time-budget=5000", "--dump-dom"});
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_NE(dom.out.find("<pre id=\"probe\">"
                         "size up BBSLIST.TXT,HARBOUR.ZIP,RECIPES2.ZIP,TAXCALC3.ZIP\n"
                         "size down TAXCALC3.ZIP,RECIPES2.ZIP,HARBOUR.ZIP,BBSLIST.TXT\n"
                         "date up RECIPES2.ZIP,TAXCALC3.ZIP,HARBOUR.ZIP,BBSLIST.TXT\n"
                         "name down TAXCALC3.ZIP,RECIPES2.ZIP,HARBOUR.ZIP,BBSLIST.TXT\n"
                         "filtered HARBOUR.ZIP in 1 1 of 23 files</pre>"),
            std::string::npos)
      << dom.out.substr(dom.out.find("<pre id=\"probe\">") == std::string::npos
                            ? dom.out.size()
                            : dom.out.find("<pre id=\"probe\">"));
}

}  // namespace
}  // namespace qx
