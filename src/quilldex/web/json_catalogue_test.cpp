// The JSON catalogue's sink driven as the list's walk drives it: the
// document against a reviewed text and the shipped schema, the old file
// kept until the commit, the document written out as it grows rather than
// held, and the failures to open and to write it.
#include "quilldex/web/json_catalogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "support/support.h"
#include "support/workdir.h"

namespace qx {
namespace {

// Feeds a JsonSink small and large walks and checks the files it leaves in a scratch directory.
// drive() supplies the walk whose result is kExpected, stopping before finish so that the test can
// look between finish and commit. check_against_schema() hands a finished file to a script that
// validates it and prints its entries. The remaining tests call the sink directly, to stop in the
// middle of a section, to run into a file size limit, or to fail in the constructor.
const RunClock kClock = clock_at(733665600, true);  // 1993-04-01 12:00 UTC
// An entry picks its path here by fms_index, 0 or 1. The backslashes of the first path must come
// out doubled in the document.
const FmsChain kChain = {test::fms_file("C:\\BBS\\FILES1.FMS", true),
                         test::fms_file("FILES2.FMS", false)};
const Directory kGames{"GAMES", {"GAM", "PUZ"}, "Games \"and\" puzzles"};
const Directory kEmpty{"EMPTY", {"EMP"}, ""};
const DirectoryList kDirs = {kGames, kEmpty};

// datekey is the date as yymmdd, so 991231 is 31 December 1999; fms_index is a position in kChain.
ListEntry entry(std::string_view name, std::int32_t size, std::int32_t datekey,
                std::size_t fms_index, std::string_view lines) {
  ListEntry e;
  e.name = name;
  e.size = size;
  e.datekey = datekey;
  e.fms_index = fms_index;
  e.lines = lines;
  return e;
}

// Drives a sink through a start, the two directories and the totals.
void drive(JsonSink& sink) {
  sink.begin(ListStart{"Harbour \\ BBS", kClock, SortOrder::kDateRev, kChain});
  // The sizes below add up to the bytes announced: 5000 + 900 + 100 = 6000.
  sink.begin_section(kGames, 3, 6000);
  // The indented line becomes the string "Opening book" without its indent, and the blank line
  // after it becomes an empty string.
  sink.entry(entry("CHESS.ZIP", 5000, 930214, 0,
                   "CHESS.ZIP        5000  02-14-93 Chess <40 levels>\n  Opening book\n\n"));
  sink.entry(entry("ODD.ZIP", 900, 931345, 1, "ODD.ZIP           900  13-45-93\n"));
  // The 7 ahead of the description becomes the number member and is taken out of the text; the
  // bytes 82 come out as é.
  sink.entry(
      entry("OLD.ZIP", 100, 991231, 1, "=OLD.ZIP          100  12-31-99  7 Old \x82t\x82\n"));
  sink.end_section();
  sink.begin_section(kEmpty, 0, 0);
  sink.end_section();
  sink.totals(3, 6000);
}

// A raw string, so each backslash is a character of the document: the title's single backslash is
// expected as two. The comparison is exact, which makes the indents, the line breaks and the final
// LF part of the format.
const char kExpected[] = R"({
  "format": 1,
  "title": "Harbour \\ BBS",
  "made": "1993-04-01T12:00:00+00:00",
  "order": "date-reversed",
  "directories": [
    {
      "name": "GAMES",
      "description": "Games \"and\" puzzles",
      "codes": ["GAM", "PUZ"],
      "files": 3,
      "bytes": 6000,
      "entries": [
        {"name": "CHESS.ZIP", "size": 5000, "date": "02-14-93", "iso_date": "1993-02-14", "description": ["Chess <40 levels>", "Opening book", ""], "fms": "C:\\BBS\\FILES1.FMS"},
        {"name": "ODD.ZIP", "size": 900, "date": "13-45-93", "description": [""], "fms": "FILES2.FMS"},
        {"name": "OLD.ZIP", "size": 100, "date": "12-31-99", "iso_date": "1999-12-31", "number": 7, "description": ["Old été"], "fms": "FILES2.FMS"}
      ]
    },
    {
      "name": "EMPTY",
      "description": "",
      "codes": ["EMP"],
      "files": 0,
      "bytes": 0,
      "entries": []
    }
  ],
  "totals": {"files": 3, "bytes": 6000}
}
)";

test::RunResult check_against_schema(const std::string& path) {
  return test::run({"/usr/bin/python3", test::source_dir() + "/tests/support/web_check.py", "json",
                    path, test::source_dir() + "/docs/catalogue.schema.json"});
}

TEST(JsonCatalogue, TheDocumentAsWalkedReplacesTheOldOneAtCommit) {
  test::ScratchDir dir;
  const std::string path = dir.file("files.json");
  test::write_file(path, "old");
  {
    JsonSink sink(path, kDirs);
    drive(sink);
    sink.finish();
    EXPECT_EQ(test::read_file(path), "old");
    sink.commit();
  }
  EXPECT_EQ(test::read_file(path), kExpected);
  // Nothing but the document remains, so the new file made beside it has taken its place.
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"files.json"});
  test::RunResult r = check_against_schema(path);
  ASSERT_EQ(r.status, 0) << r.err;
  // The script prints - where an entry has no iso_date, and a tab with nothing after it for an
  // empty description line.
  EXPECT_EQ(r.out,
            "dir\tGAMES\n"
            "entry\tCHESS.ZIP\t02-14-93\t1993-02-14\tChess <40 levels>\tOpening book\t\n"
            "entry\tODD.ZIP\t13-45-93\t-\t\n"
            "entry\tOLD.ZIP\t12-31-99\t1999-12-31\tnumber=7\tOld été\n"
            "dir\tEMPTY\n");
}

TEST(JsonCatalogue, NoDirectoriesIsAWholeDocumentToo) {
  test::ScratchDir dir;
  JsonSink sink(dir.file("x.json"), {});
  sink.begin(ListStart{"", kClock, SortOrder::kName, kChain});
  sink.totals(0, 0);
  sink.finish();
  sink.commit();
  test::RunResult r = check_against_schema(dir.file("x.json"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n");
}

// A large catalogue is on its way to the disk while it is walked: the new
// file holds all but the last write's worth before finish.
TEST(JsonCatalogue, EntriesAreWrittenOutAsTheyCome) {
  test::ScratchDir dir;
  JsonSink sink(dir.file("big.json"), kDirs);
  sink.begin(ListStart{"t", kClock, SortOrder::kName, kChain});
  // The 0 bytes do not match the entries, but the section is never ended, so they are never
  // compared.
  sink.begin_section(kGames, 20000, 0);
  const std::string lines = "GAME.ZIP           10  01-01-93 A game of some kind or other\n";
  for (int i = 0; i < 20000; ++i) sink.entry(entry("GAME.ZIP", 10, 930101, 0, lines));
  // Before the commit the new file's name is the sink's own affair, so the test takes the one name
  // it finds.
  std::vector<std::string> names = test::list_dir(dir.path());
  ASSERT_EQ(names.size(), 1u);
  // An entry takes 167 bytes in the document against 61 for its line, about 3340000 against
  // 1220000 in all, so the check holds even with more than a megabyte still in memory.
  EXPECT_GT(test::read_file(dir.file(names[0])).size(), 20000u * lines.size());
}

TEST(JsonCatalogue, AWriteThatFailsLeavesTheOldFileAndNothingElse) {
  test::ScratchDir dir;
  const std::string path = dir.file("files.json");
  test::write_file(path, "old");
  try {
    test::FileSizeLimit limit(100000);
    JsonSink sink(path, kDirs);
    sink.begin(ListStart{"t", kClock, SortOrder::kName, kChain});
    // 5000 entries of 10 bytes match the 50000 announced, which keeps the sink's own check from
    // failing with the same message. At 145 bytes an entry the document needs some 725000 bytes,
    // past the limit of 100000.
    sink.begin_section(kGames, 5000, 50000);
    for (int i = 0; i < 5000; ++i)
      sink.entry(entry("GAME.ZIP", 10, 930101, 0, "GAME.ZIP  10  01-01-93 A game\n"));
    sink.end_section();
    sink.begin_section(kEmpty, 0, 0);
    sink.end_section();
    sink.totals(5000, 50000);
    sink.finish();
    // Reached only when no call threw; whichever of them writes past the limit may be the one that
    // throws.
    ADD_FAILURE() << "the document was written whole past the limit";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to write JSON file");
    EXPECT_EQ(e.argument, path);
    EXPECT_EQ(e.err, EFBIG);
  }
  EXPECT_EQ(test::read_file(path), "old");
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"files.json"});
}

TEST(JsonCatalogue, APathThatCannotBeCreatedFailsToOpen) {
  test::ScratchDir dir;
  try {
    // The parent directory does not exist, so the constructor itself throws, before any call of
    // the walk.
    JsonSink sink(dir.file("missing/files.json"), kDirs);
    ADD_FAILURE() << "opened";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Unable to open JSON file");
    EXPECT_EQ(e.argument, dir.file("missing/files.json"));
    EXPECT_EQ(e.err, ENOENT);
  }
}

}  // namespace
}  // namespace qx
