// Reading an entry's lines from its FMS file: the entry line at its place,
// the continuation lines found by their line ends, each trimmed by its own
// file's line length; and the checks that the file is still the one the
// scan read.
#include "quilldex/list/catalogue_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "quilldex/fatal_error.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/scan.h"
#include "support/support.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

constexpr std::size_t kL = 40;  // characters of every line before CR LF

// One catalogue line: the text blank-padded to kL - 3, the code, CR LF.
std::string line(std::string text, std::string code = "GAM") {
  text.resize(kL - 3, ' ');
  return text + code + "\r\n";
}

using Lines = std::vector<std::string>;

// A chain of FMS files written to a scratch directory and opened as the
// chain's resolution opens them.
struct Chain {
  test::ScratchDir dir;
  FmsChain files;
  std::vector<std::string> bytes;

  void add(const std::string& content, bool top) {
    std::string name = "F";
    name += std::to_string(files.size());
    name += ".FMS";
    const std::string path = dir.file(name);
    test::write_file(path, content);
    FmsFile f;
    f.path = path;
    f.topflag = top;
    open_fms_file(f);
    files.push_back(f);
    bytes.push_back(content);
  }
  // The record the scan takes from the entry line at offset of a file.
  SortItem item_at(std::size_t file, std::int64_t offset) const {
    const std::string& b = bytes[file];
    const std::size_t lf = b.find('\n', offset);
    std::string l =
        b.substr(static_cast<std::size_t>(offset), lf == std::string::npos ? lf : lf - offset + 1);
    std::erase(l, '\r');
    l.resize(std::min(l.size(), TextReader::kPieceMax));  // a piece, as the scan reads it
    std::string_view body, code;
    bool numbered = false;
    EXPECT_TRUE(scan_detail::entry_parts(l, body, code, numbered)) << l;
    FileRecord r;
    scan_detail::fill_record(body, r);
    r.place = EntryPlace::at(file, offset);
    return sort_item(r);
  }
  // Offset of the line that begins with text in a file.
  std::int64_t offset_of(std::size_t file, const std::string& text) const {
    const std::size_t at = bytes[file].find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return static_cast<std::int64_t>(at);
  }
  // The output lines of the entry whose line begins with text, LFs dropped.
  Lines walk(std::size_t file, const std::string& text, std::int32_t* size = nullptr) {
    CatalogueFiles cf(files);
    std::string out;
    const std::int32_t s = cf.read_entry(item_at(file, offset_of(file, text)), out);
    if (size) *size = s;
    Lines got;
    for (std::size_t from = 0; from < out.size();) {
      const std::size_t lf = out.find('\n', from);
      got.push_back(out.substr(from, lf - from));
      from = lf + 1;
    }
    return got;
  }
};

std::string trimmed(std::string_view l, bool entry, std::size_t length) {
  std::string t;
  append_output_line(t, l, entry, length);
  return t;
}

TEST(OutputLine, CodeFieldGoesOnlyWhereTheLineHasOne) {
  struct Case {
    std::string in;
    bool entry;
    std::string want;
  };
  // The lines of the file: 42 characters, the code, LF.
  auto full = [](std::string text, const char* code) {
    text.resize(42, ' ');
    return text + code + "\n";
  };
  const std::size_t len = full("", "GAM").size();
  const Case cases[] = {
      {full("GAMES.ZIP      345  01-15-93 Card games", "GAM"), true,
       "GAMES.ZIP      345  01-15-93 Card games\n"},
      {full("NODESC.ZIP     100  01-15-93", "GAM"), true, "NODESC.ZIP     100  01-15-93\n"},
      {full("", "GAM"), false, "\n"},  // blanks only
      {full("  tab stays\t", "GAM"), false, "  tab stays\t\n"},
      {full("  better backups", "   "), false, "  better backups\n"},
      {full("  to the last column", "xyz"), false, "  to the last column\n"},
      // shorter than its file's lines: an editor took its blank code field
      // and blanks; nothing of its text goes
      {"  better backups\n", false, "  better backups\n"},
      {"  better backups", false, "  better backups\n"},
      {"LAST.ZIP 1 01-01-93 no line end GAM", true, "LAST.ZIP 1 01-01-93 no line end\n"},
      {"ab\n", true, "\n"},  // too short for its code field (a damaged file)
      {"", false, "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed(c.in, c.entry, len), c.want) << c.in;
}

// Every length of text and of the blanks after it, across the blocks in
// which the blanks are found: the text, blanks inside it and a tab at its
// end included, stays whole; every blank after it goes.
TEST(OutputLine, EveryRunOfTrailingBlanks) {
  for (std::size_t text = 0; text <= 40; ++text) {
    std::string t;
    for (std::size_t i = 0; i < text; ++i) t += i % 5 == 2 ? ' ' : static_cast<char>('a' + i % 26);
    if (text > 0) t.back() = text % 3 == 0 ? '\t' : 'z';
    for (std::size_t blanks = 0; blanks <= 40; ++blanks) {
      std::string in = t + std::string(blanks, ' ') + "GAM\n";
      EXPECT_EQ(trimmed(in, true, 0), t + "\n") << text << " characters, " << blanks << " blanks";
    }
  }
}

TEST(CatalogueFiles, TopFileReadsDownToTheFirstNonBlankLine) {
  Chain c;
  c.add(line("\\FMS TOP") + line("  belongs to no entry") + line("ALPHA.ZIP   10  01-01-93 First") +
            line("  alpha one") + line("  Uploaded by Sysop 01-02-93") + line("  alpha two") +
            line("                      ") + line("BETA.ZIP    20  02-01-93 Second") +
            line("  beta one") + line("* comment ends the run") + line("  not beta's") +
            line("GAMMA.ZIP   30  03-01-93 Third") + line(" Uploaded is no upload line") +
            line("  gamma to the end"),
        true);
  EXPECT_EQ(c.walk(0, "ALPHA"),
            (Lines{"ALPHA.ZIP   10  01-01-93 First", "  alpha one", "  alpha two", ""}));
  EXPECT_EQ(c.walk(0, "BETA"), (Lines{"BETA.ZIP    20  02-01-93 Second", "  beta one"}));
  EXPECT_EQ(c.walk(0, "GAMMA"), (Lines{"GAMMA.ZIP   30  03-01-93 Third",
                                       " Uploaded is no upload line", "  gamma to the end"}));
}

TEST(CatalogueFiles, OtherFileReadsUpwardNearestFirst) {
  Chain c;
  c.add(line("\\FMS CH(NEXT.FMS)") + line("  alpha two") + line("  Uploaded by Sysop 01-02-93") +
            line("  alpha one") + line("ALPHA.ZIP   10  01-01-93 First") +
            line("BETA.ZIP    20  02-01-93 Second") + line("  gamma three") + line("\tgamma tab") +
            line("  gamma one") + line("GAMMA.ZIP   30  03-01-93 Third") + line("* comment") +
            line("  delta one") + line("DELTA.ZIP   40  04-01-93 Fourth"),
        false);
  EXPECT_EQ(c.walk(0, "ALPHA"),
            (Lines{"ALPHA.ZIP   10  01-01-93 First", "  alpha one", "  alpha two"}));
  EXPECT_EQ(c.walk(0, "BETA"), (Lines{"BETA.ZIP    20  02-01-93 Second"}));
  EXPECT_EQ(c.walk(0, "GAMMA"), (Lines{"GAMMA.ZIP   30  03-01-93 Third", "  gamma one"}));
  EXPECT_EQ(c.walk(0, "DELTA"), (Lines{"DELTA.ZIP   40  04-01-93 Fourth", "  delta one"}));
}

TEST(CatalogueFiles, UpwardWalkStopsAtTheStartOfTheTextAfterAByteOrderMark) {
  for (const std::string start : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(start.size());
    Chain c;
    c.add(start + line("  second above") + line("  first above") +
              line("ALPHA.ZIP   10  01-01-93 First"),
          false);
    EXPECT_EQ(c.walk(0, "ALPHA"),
              (Lines{"ALPHA.ZIP   10  01-01-93 First", "  first above", "  second above"}));
    Chain first;
    first.add(start + line("ALPHA.ZIP   10  01-01-93 On line 0") + line("  below"), false);
    EXPECT_EQ(first.walk(0, "ALPHA"), (Lines{"ALPHA.ZIP   10  01-01-93 On line 0"}));
  }
}

// Lines of other lengths than the chain's: a file written narrower, a
// multi-byte character, lines an editor trimmed. The walk finds every
// line by its LF and copies each whole, nothing of the lines beside it.
TEST(CatalogueFiles, LinesOfAnyLengthAreWalkedWhole) {
  Chain c;
  c.add(line("\\FMS CH(F1.FMS)") + line("FIRST.ZIP     1234  01-01-93 In one"), false);
  c.add("\\FMS" + std::string(33, ' ') + "\r\n" +  // the second file's own length: 39
            "  \xC3\xA4"
            "bove, two bytes\r\n" +                          // UTF-8: one byte longer
            "  better backups\r\n" +                         // blanks and code trimmed away
            "SECOND.ZIP  2  02-02-93 Second file GAM\r\n" +  // 39 long, like the header
            "  cut by an editor\r\n" +
            "THIRD.ZIP   3  03-03-93 Third GAM\r\n",  // a short entry line keeps nothing
        false);
  EXPECT_EQ(c.walk(1, "SECOND"), (Lines{"SECOND.ZIP  2  02-02-93 Second file", "  better backups",
                                        "  \xC3\xA4"
                                        "bove, two bytes"}));
  EXPECT_EQ(c.walk(1, "THIRD"), (Lines{"THIRD.ZIP   3  03-03-93 Third", "  cut by an editor"}));
  std::int32_t size = 0;  // as the entry line gives it
  EXPECT_EQ(c.walk(0, "FIRST", &size), (Lines{"FIRST.ZIP     1234  01-01-93 In one"}));
  EXPECT_EQ(size, 1234);
}

TEST(CatalogueFiles, WrongTopFlagTakesTheLinesOfTheEntryAbove) {
  // Continuation lines below their entries, but no TOP in the header.
  Chain c;
  c.add(line("\\FMS") + line("ALPHA.ZIP   10  01-01-93 First") + line("  alpha one") +
            line("  alpha two") + line("BETA.ZIP    20  02-01-93 Second"),
        false);
  EXPECT_EQ(c.walk(0, "BETA"),
            (Lines{"BETA.ZIP    20  02-01-93 Second", "  alpha two", "  alpha one"}));
}

// A long run of continuation lines, past any window first fetched, both
// ways; and a last line without its line end.
TEST(CatalogueFiles, LongRunsOfLinesAndALastLineWithoutItsEnd) {
  std::string below = line("\\FMS TOP") + line("LONG.ZIP    1  01-01-93 Long");
  std::string above = line("\\FMS");
  Lines want_below{"LONG.ZIP    1  01-01-93 Long"}, want_above{"LONG.ZIP    1  01-01-93 Long"};
  for (int i = 0; i < 300; ++i) {
    below += line("  line " + std::to_string(i));
    want_below.push_back("  line " + std::to_string(i));
    above += line("  line " + std::to_string(299 - i));
  }
  for (int i = 0; i < 300; ++i) want_above.push_back("  line " + std::to_string(i));
  above += line("LONG.ZIP    1  01-01-93 Long");
  above.resize(above.size() - 2);  // no CR LF at the end
  Chain c;
  c.add(below, true);
  c.add(above, false);
  EXPECT_EQ(c.walk(0, "LONG"), want_below);
  EXPECT_EQ(c.walk(1, "LONG"), want_above);
}

// Lines longer than a piece, in a file that is not TOP: each piece of 160
// characters is a line of its own, as the scan reads it, and the walk takes
// them upward nearest first; a line above whose start lies further back than
// the walk looks ends it.
TEST(CatalogueFiles, LongerLinesAreWalkedPieceByPiece) {
  auto piece = [](std::string text, std::string code = "GAM") {
    text.resize(157, ' ');
    return text + code;
  };
  Chain c;
  // Three pieces in one line: 160, 160 and 77 characters with the code.
  c.add(line("\\FMS") + piece("  one", "   ") + piece("  two", "   ") + line("  three") +
            line("LONG.ZIP    1  01-01-93 Long"),
        false);
  EXPECT_EQ(c.walk(0, "LONG"),
            (Lines{"LONG.ZIP    1  01-01-93 Long", "  three", "  two", "  one"}));
  // No line end at all: entries and a continuation piece back to back.
  c.add(piece("FIRST.ZIP   1  01-01-93 First") + piece("  of the second") +
            piece("SECOND.ZIP  2  01-01-93 Second") + piece("THIRD.ZIP   3  01-01-93 Third"),
        false);
  EXPECT_EQ(c.walk(1, "FIRST"), (Lines{"FIRST.ZIP   1  01-01-93 First"}));
  EXPECT_EQ(c.walk(1, "SECOND"), (Lines{"SECOND.ZIP  2  01-01-93 Second", "  of the second"}));
  EXPECT_EQ(c.walk(1, "THIRD"), (Lines{"THIRD.ZIP   3  01-01-93 Third"}));
  // Lines ended by a CR alone are one line to the DOS rules: pieces of two
  // lines of 80 characters, each an entry by its first and its code by its
  // second.
  auto cr_line = [](std::string text) {
    text.resize(77, ' ');
    return text + "GAM";
  };
  const std::string one = cr_line("ONE.ZIP  1  01-01-93 x"),
                    two = cr_line("TWO.ZIP  2  01-01-93 y");
  c.add(one + "\r" + cr_line("  first") + "\r" + two + "\r" + cr_line("  second") + "\r", false);
  EXPECT_EQ(c.walk(2, "ONE.ZIP"), (Lines{one + "  first"}));
  EXPECT_EQ(c.walk(2, "TWO.ZIP"), (Lines{two + "  second"}));
  // A line above longer than the look-back: only the entry.
  std::string far = line("\\FMS") + "  ";
  far.resize(far.size() + static_cast<std::size_t>(FmsLines::kLookBack), ' ');
  far += "GAM\r\n" + line("FAR.ZIP     1  01-01-93 Far");
  c.add(far, false);
  EXPECT_EQ(c.walk(3, "FAR"), (Lines{"FAR.ZIP     1  01-01-93 Far"}));
}

// The file is not what the scan read at the record's place: another line
// there, another name or date, or no such place any more. The run fails,
// never lists what stands there now.
TEST(CatalogueFiles, FileChangedSinceTheScanIsAReadFailure) {
  const std::string text = line("\\FMS TOP") + line("ALPHA.ZIP   10  01-01-93 First") +
                           line("  alpha one") + line("BETA.ZIP    20  02-01-93 Second");
  struct Case {
    const char* what;
    std::string now;  // the file's bytes after the scan, written in place
  };
  std::string other_name = text, other_date = text, shifted = text;
  other_name.replace(other_name.find("BETA"), 4, "BETT");
  other_date.replace(other_date.find("02-01-93"), 8, "02-01-94");
  shifted.erase(shifted.find("  alpha one"), kL + 2);  // lines deleted in place
  const Case cases[] = {
      {"other name", other_name},
      {"other date", other_date},
      {"lines deleted", shifted},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chain c;
    c.add(text, true);
    const SortItem beta = c.item_at(0, c.offset_of(0, "BETA"));
    // The same file, written again in place.
    const int fd = ::open(c.files[0].path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, k.now.data(), k.now.size()), static_cast<ssize_t>(k.now.size()));
    ::close(fd);
    CatalogueFiles cf(c.files);
    std::string out;
    try {
      cf.read_entry(beta, out);
      ADD_FAILURE() << "read";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Unable to read FMS file");
      EXPECT_EQ(e.argument, c.files[0].path);
      EXPECT_EQ(e.reason, "file changed during the run");
    }
  }
}

// Cut short after the scan: the bytes of the place are gone from the map,
// which the system reports as a fault; it is a read failure, not a crash.
// In a child, so that this process never leaves a fault's handler by a
// jump, which ThreadSanitizer holds against the faults of later tests.
TEST(CatalogueFiles, FileCutShortIsAReadFailureNotACrash) {
  Chain c;
  std::string text = line("\\FMS TOP");
  for (int i = 0; i < 200; ++i) {
    std::string entry = "E";
    entry += std::to_string(i);
    entry += ".ZIP 10  01-01-93 x";
    text += line(entry);
  }
  c.add(text, true);
  const SortItem last = c.item_at(0, c.offset_of(0, "E199.ZIP"));
  ASSERT_EQ(::truncate(c.files[0].path.c_str(), 100), 0);
  EXPECT_EXIT(
      {
        CatalogueFiles cf(c.files);
        std::string out;
        try {
          cf.read_entry(last, out);
        } catch (const FatalError& e) {
          const bool right =
              e.message == "Unable to read FMS file" && e.reason == "file changed during the run";
          std::_Exit(right ? 0 : 2);
        }
        std::_Exit(3);  // read as if whole
      },
      ::testing::ExitedWithCode(0), "");
}

// Renamed over and removed after the scan: the file held is read, as the
// scan saw it.
TEST(CatalogueFiles, FileRenamedOverOrRemovedIsReadAsScanned) {
  Chain c;
  c.add(line("\\FMS TOP") + line("ALPHA.ZIP   10  01-01-93 First") + line("  alpha one"), true);
  const std::string path = c.files[0].path;
  test::write_file(path + ".new", line("\\FMS TOP") + line("OTHER.ZIP   1  01-01-93 x"));
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
  EXPECT_EQ(c.walk(0, "ALPHA"), (Lines{"ALPHA.ZIP   10  01-01-93 First", "  alpha one"}));
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(c.walk(0, "ALPHA"), (Lines{"ALPHA.ZIP   10  01-01-93 First", "  alpha one"}));
}

}  // namespace
}  // namespace qx
