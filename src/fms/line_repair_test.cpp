// The repairs of one line and of one file, as tables: what each slip
// becomes, the words said about it, and the lines left for a person with
// their bytes as they were.
#include "fms/line_repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::fms {
namespace {

constexpr std::size_t kLen = 51;  // the chain's length in these tests

bool known_code(std::string_view c) {
  return c == "GAM" || c == "DOC" || c == "***";
}

// text blank-filled to kLen with code in its last three columns.
std::string full(std::string text, const std::string& code = "   ") {
  text.resize(kLen - 3, ' ');
  return text + code;
}

// s with every byte b replaced by the UTF-8 bytes an editor saves for it.
std::string as_utf8(std::string s, char b, const std::string& utf8) {
  for (std::size_t at = s.find(b); at != std::string::npos; at = s.find(b, at + utf8.size()))
    s.replace(at, 1, utf8);
  return s;
}

// The fixed fields of an entry line up to its date (31 characters).
const std::string kFields = std::string("GAMES.ZIP") + std::string(9, ' ') + "345  01-15-93";
const std::string kEntry = kFields + " Card games";  // 42 characters

struct LineCase {
  const char* name;
  std::string line;     // as it stands, line end included
  std::string bytes;    // as it is to be written
  std::string repairs;  // joined by "; "
  std::string person;   // empty: none
};

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& r : v) {
    if (!s.empty()) s += "; ";
    s += r;
  }
  return s;
}

TEST(LineRepair, EachSlipAndEachLineThatNeedsAPerson) {
  const std::string cont_short = "  for two to four players";  // 25
  const std::string high_utf8 = "\xE2\x80\x94";                // U+2014, no code page 437 form
  const std::string cafe = full("  Caf\x82");
  const std::string numbered =
      std::string("=NEWS.TXT") + std::string(9, ' ') + "880  02-01-93  7 News";
  const std::string old = std::string("OLD.ZIP") + std::string(13, ' ') + "1  01-01-90 Gone";
  const std::vector<LineCase> cases = {
      {"right line", full(kEntry, "GAM") + "\r\n", full(kEntry, "GAM") + "\r\n", "", ""},
      {"LF end only", full(kEntry, "GAM") + "\n", full(kEntry, "GAM") + "\r\n", "", ""},
      {"CRs before LF", full(kEntry, "GAM") + "\r\r\n", full(kEntry, "GAM") + "\r\n", "", ""},
      {"trimmed continuation", cont_short + "\r\n", full(cont_short) + "\r\n",
       "padded from 25 to 51 characters", ""},
      {"empty line (all blanks trimmed)", "\n", std::string(kLen, ' ') + "\r\n",
       "padded from 0 to 51 characters", ""},
      {"trimmed comment", "* note\r\n", full("* note") + "\r\n", "padded from 6 to 51 characters",
       ""},
      {"entry shortened: blanks in front of its code", kEntry + " GAM\r\n",
       full(kEntry, "GAM") + "\r\n", "padded from 46 to 51 characters in front of its code GAM",
       ""},
      {"numbered entry shortened", numbered + " DOC\n", full(numbered, "DOC") + "\r\n",
       "padded from 43 to 51 characters in front of its code DOC", ""},
      {"entry of code *** shortened", old + " ***\n", full(old, "***") + "\r\n",
       "padded from 40 to 51 characters in front of its code ***", ""},
      {"entry whose last three are no code", kEntry + "\r\n", kEntry + "\r\n", "",
       "entry line of 42 characters whose directory code is not in its columns (its last three "
       "characters \"mes\" are no directory's code): needs a person"},
      {"entry code glued to its description", kFields + " CardGAM\n", kFields + " CardGAM\n", "",
       "entry line of 39 characters whose directory code is not in its columns (no blank stands "
       "in front of its code GAM): needs a person"},
      {"entry code inside the fixed fields", kFields + "\n", kFields + "\n", "",
       "entry line of 31 characters whose directory code is not in its columns (its last three "
       "characters \"-93\" stand before column 32, in the name, size or date field): needs a "
       "person"},
      {"entry code right at column 32", kFields + " GAM\r\n", full(kFields, "GAM") + "\r\n",
       "padded from 35 to 51 characters in front of its code GAM", ""},
      {"leading tab: a continuation line", "\tnote\n", full("        note") + "\r\n",
       "tab at column 0 turned into blanks; padded from 12 to 51 characters", ""},
      {"tabs that put an entry out of its columns",
       "GAMES.ZIP\t345\t01-15-93 Card games, too GAM\r\n",
       "GAMES.ZIP\t345\t01-15-93 Card games, too GAM\r\n", "",
       "52 characters, more than the chain's 51: needs a person"},
      {"tabs to the full length", "GAMES.ZIP\t  345  01-15-93 Card games\tGAM\n",
       full(kEntry, "GAM") + "\r\n", "tabs at columns 9 and 42 turned into blanks", ""},
      {"UTF-8 e acute", as_utf8(cafe, '\x82', "\xC3\xA9") + "\r\n", cafe + "\r\n",
       "\xC3\xA9 (UTF-8) turned into code page 437 0x82", ""},
      {"UTF-8 twice and a box character", "  \xC3\xA9t\xC3\xA9 \xE2\x94\x80\r\n",
       full("  \x82t\x82 \xC4") + "\r\n",
       "\xC3\xA9 (UTF-8) turned into code page 437 0x82 (2 times); \xE2\x94\x80 (UTF-8) turned "
       "into code page 437 0xC4; padded from 7 to 51 characters",
       ""},
      {"code page 437 text untouched", full("  Caf\x82 \xCD\xCD") + "\r\n",
       full("  Caf\x82 \xCD\xCD") + "\r\n", "", ""},
      {"UTF-8 without a code page 437 form", "  a " + high_utf8 + " b\n",
       "  a " + high_utf8 + " b\n", "",
       high_utf8 + " (UTF-8 U+2014) has no code page 437 form: needs a person"},
      {"UTF-8 among code page 437 bytes", "  \x82 \xC3\xA9\n", "  \x82 \xC3\xA9\n", "",
       "\xC3\xA9 (UTF-8) stands among code page 437 characters, so its bytes may be code page 437 "
       "characters too: needs a person"},
      // U+251C and U+2310 are code page 437's C3 and A9, which are UTF-8's e acute.
      {"turned, it would read as UTF-8 again", "  \xE2\x94\x9C\xE2\x8C\x90\n",
       "  \xE2\x94\x9C\xE2\x8C\x90\n", "",
       "\xE2\x94\x9C (UTF-8) turned into code page 437 gives bytes that read as UTF-8 again: "
       "needs a person"},
      {"carriage return inside", "  a\rb\n", "  a\rb\n", "",
       "a carriage return inside the line, at column 3: needs a person"},
      {"longer than the chain's", full("  long") + "xx\r\n", full("  long") + "xx\r\n", "",
       "53 characters, more than the chain's 51: needs a person"},
      {"longer than any line may be", std::string(170, ' ') + "\n", std::string(170, ' ') + "\n",
       "", "170 characters, more than the 159 a line may have: needs a person"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LineResult r = finish_line(draft_line(c.line, false), kLen, known_code);
    EXPECT_EQ(r.bytes, c.bytes);
    EXPECT_EQ(joined(r.repairs), c.repairs);
    EXPECT_EQ(r.needs_person, c.person);
    // What --check is told before the chain's length is known agrees.
    const LineOutlook o = line_outlook(c.line, false, known_code);
    EXPECT_EQ(fix_makes_right(o, kLen), c.person.empty());
  }
}

TEST(LineRepair, OutlookOfALineBeforeTheChainsLengthIsKnown) {
  // A short entry line padded in front of its code at any longer length,
  // but never shortened.
  const LineOutlook entry = line_outlook(kEntry + " GAM\n", false, known_code);
  EXPECT_EQ(entry.length, 46u);
  EXPECT_TRUE(entry.paddable);
  EXPECT_FALSE(entry.changed);
  EXPECT_TRUE(fix_makes_right(entry, 46));
  EXPECT_TRUE(fix_makes_right(entry, 78));
  EXPECT_FALSE(fix_makes_right(entry, 45));
  EXPECT_FALSE(fix_makes_right(entry, 160));
  // An entry line whose last three are no code is right only at its length.
  const LineOutlook no_code = line_outlook(kEntry + "\n", false, known_code);
  EXPECT_FALSE(no_code.paddable);
  EXPECT_TRUE(fix_makes_right(no_code, 42));
  EXPECT_FALSE(fix_makes_right(no_code, 51));
  // Turned, a line has the length it will have.
  const LineOutlook tabbed = line_outlook("\tnote\r\n", false, known_code);
  EXPECT_EQ(tabbed.length, 12u);
  EXPECT_TRUE(tabbed.changed);
  EXPECT_TRUE(tabbed.paddable);
}

TEST(LineRepair, NoPaddingToAChainLengthNoLineMayHave) {
  const LineResult r = finish_line(draft_line("  short\n", false), 170, known_code);
  EXPECT_EQ(r.bytes, "  short\n");
  EXPECT_EQ(r.needs_person,
            "shorter than the chain's 170 characters, more than the 159 a line may have: needs a "
            "person");
}

TEST(LineRepair, HeaderLineKeepsItsWords) {
  struct HeaderCase {
    std::string line, bytes, repairs, person;
  };
  const std::vector<HeaderCase> cases = {
      {"\\FMS TOP CH(B.FMS)\n", full("\\FMS TOP CH(B.FMS)") + "\r\n",
       "padded from 18 to 51 characters", ""},
      // A tab is no separator of the header's words: turned into blanks it
      // would make "TOP" a word of its own.
      {"\\FMS\tTOP\n", "\\FMS\tTOP\n", "",
       "a tab in the header line would change its words (only blanks separate them): needs a "
       "person"},
      {"\\FMS CH(F\xC3\x9C.FMS)\n", "\\FMS CH(F\xC3\x9C.FMS)\n", "",
       "\xC3\x9C (UTF-8) in the header line would change its words: needs a person"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.line);
    const LineResult r = finish_line(draft_line(c.line, true), kLen, known_code);
    EXPECT_EQ(r.bytes, c.bytes);
    EXPECT_EQ(joined(r.repairs), c.repairs);
    EXPECT_EQ(r.needs_person, c.person);
    EXPECT_EQ(fix_makes_right(line_outlook(c.line, true, known_code), kLen), c.person.empty());
  }
  // Not a file's first line, a backslash line is a comment: its tab is turned.
  const LineResult comment = finish_line(draft_line("\\FMS\tTOP\n", false), kLen, known_code);
  EXPECT_EQ(comment.bytes, full("\\FMS    TOP") + "\r\n");
}

TEST(FileRepair, MarkLineEndsAndCtrlZ) {
  struct FileCase {
    const char* name;
    std::string bytes, out;
    std::vector<std::string> notes;  // "line: text"
    std::size_t lf_ends;
    bool end_added;
    std::size_t lines_changed;
  };
  const std::string a = full("* a"), b = full("  b");
  const std::vector<FileCase> cases = {
      {"clean", a + "\r\n" + b + "\r\n", a + "\r\n" + b + "\r\n", {}, 0, false, 0},
      {"clean, Ctrl-Z last", a + "\r\n\x1A", a + "\r\n\x1A", {}, 0, false, 0},
      {"two byte-order marks",
       "\xEF\xBB\xBF\xEF\xBB\xBF" + a + "\r\n",
       a + "\r\n",
       {"1: byte-order mark removed"},
       0,
       false,
       1},
      {"byte-order mark",
       "\xEF\xBB\xBF" + a + "\r\n" + b + "\r\n",
       a + "\r\n" + b + "\r\n",
       {"1: byte-order mark removed"},
       0,
       false,
       1},
      {"LF ends", a + "\n" + b + "\n", a + "\r\n" + b + "\r\n", {}, 2, false, 2},
      {"mixed ends, last line without one",
       a + "\r\n" + b,
       a + "\r\n" + b + "\r\n",
       {"2: CR LF added at its end"},
       0,
       true,
       1},
      {"last line without an end before Ctrl-Z",
       a + "\n" + b + "\x1A",
       a + "\r\n" + b + "\r\n\x1A",
       {"2: CR LF added at its end"},
       1,
       true,
       2},
      // What follows a Ctrl-Z is no text to the readers: kept byte for byte.
      {"bytes after a Ctrl-Z",
       a + "\r\n\x1A" + "  x\n\t\n",
       a + "\r\n\x1A" + "  x\n\t\n",
       {},
       0,
       false,
       0},
      {"mark and a trimmed line",
       "\xEF\xBB\xBF* a\r\n" + b + "\r\n",
       a + "\r\n" + b + "\r\n",
       {"1: byte-order mark removed; padded from 3 to 51 characters"},
       0,
       false,
       1},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FileDraft d = draft_file(c.bytes);
    const FileRepair r = finish_file(d, kLen, known_code);
    EXPECT_EQ(r.bytes, c.out);
    EXPECT_EQ(r.changed, c.out != c.bytes);
    std::vector<std::string> notes;
    for (const LineNote& n : r.repaired) notes.push_back(std::to_string(n.line) + ": " + n.text);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(r.lf_ends, c.lf_ends);
    EXPECT_EQ(r.end_added, c.end_added);
    EXPECT_EQ(r.lines_changed, c.lines_changed);
    EXPECT_TRUE(r.needs_person.empty());
  }
}

TEST(FileRepair, ChainLengthIsWhatMostLinesHaveAfterTheRepairs) {
  // The first line is the odd one (trimmed); two lines reach the length
  // only once their UTF-8 characters and tabs are turned.
  const std::string bytes = std::string("\\FMS TOP\r\n") + full(kEntry, "GAM") + "\r\n" +
                            as_utf8(full("  Caf\x82"), '\x82', "\xC3\xA9") + "\r\n" + "\t" +
                            full("x").substr(8) + "\r\n" + "  short\r\n";
  const FileDraft d = draft_file(bytes);
  LengthTally tally;
  add_lengths(d, tally);
  EXPECT_EQ(tally.usual(), kLen);
  const FileRepair r = finish_file(d, tally.usual(), known_code);
  EXPECT_EQ(r.bytes, full("\\FMS TOP") + "\r\n" + full(kEntry, "GAM") + "\r\n" + full("  Caf\x82") +
                         "\r\n" + full("        ") + "\r\n" + full("  short") + "\r\n");
  ASSERT_EQ(r.repaired.size(), 4u);
  EXPECT_EQ(r.repaired[0].line, 1);
  EXPECT_EQ(r.repaired[2].text, "tab at column 0 turned into blanks");
  // Run again on its own output, nothing changes.
  const FileDraft again = draft_file(r.bytes);
  const FileRepair second = finish_file(again, kLen, known_code);
  EXPECT_FALSE(second.changed);
  EXPECT_EQ(second.bytes, r.bytes);
  EXPECT_TRUE(second.repaired.empty());
}

TEST(FileRepair, LinesThatNeedAPersonKeepTheirBytesLineEndIncluded) {
  const std::string odd = "  a \xE2\x80\x94 b\n";
  const std::string bytes = full("* a") + "\n" + odd + full("  c") + "\n";
  const FileRepair r = finish_file(draft_file(bytes), kLen, known_code);
  EXPECT_EQ(r.bytes, full("* a") + "\r\n" + odd + full("  c") + "\r\n");
  ASSERT_EQ(r.needs_person.size(), 1u);
  EXPECT_EQ(r.needs_person[0].line, 2);
  EXPECT_EQ(r.lf_ends, 2u);
  EXPECT_EQ(r.lines_changed, 2u);
}

}  // namespace
}  // namespace qx::fms
