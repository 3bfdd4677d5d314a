// The escaping of catalogue text for JSON and HTML, case by case and for
// every byte through independent parsers, and the fields of entry lines
// taken from their columns.
#include "quilldex/web/web_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"
#include "textfile/cp437.h"

namespace qx {
namespace {

std::string json_of(std::string_view s) {
  std::string out = "x";  // appended to, never replaced
  append_json_string(out, s);
  return out.substr(1);
}

std::string html_of(std::string_view s) {
  std::string out = "x";
  append_html_text(out, s);
  return out.substr(1);
}

TEST(WebText, EscapesWhatEachFormatNeedsAndDecodesTheRest) {
  struct Case {
    std::string in, json, html;
  };
  const std::vector<Case> cases = {
      {"", "\"\"", ""},
      {"PKZ204G.EXE", "\"PKZ204G.EXE\"", "PKZ204G.EXE"},
      {"<script>alert(1)</script>", "\"<script>alert(1)</script>\"",
       "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"AT&T \"quoted\" it's", "\"AT&T \\\"quoted\\\" it's\"", "AT&amp;T &quot;quoted&quot; it's"},
      {"C:\\BBS\\", "\"C:\\\\BBS\\\\\"", "C:\\BBS\\"},
      {"&amp;", "\"&amp;\"", "&amp;amp;"},
      // Box drawing, accented letters, Greek, the blocks.
      {"\xC9\xCD\xBB \x82t\x82 \x81"
       "ber \xE0\xE1 \xB0\xDB",
       "\"╔═╗ été über αß ░█\"", "╔═╗ été über αß ░█"},
      // Control bytes are the PC's pictographs; NUL is a blank.
      {std::string("\x01\x07\x09\x0A\x1B\x7F\x00z", 8), "\"☺•○◙←⌂ z\"", "☺•○◙←⌂ z"},
      {"\xFF\xFE", "\"\u00A0■\"", "\u00A0■"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(json_of(c.in), c.json);
    EXPECT_EQ(html_of(c.in), c.html);
  }
}

// Every byte value, inside words and at both ends of a string, read back
// by Python's JSON parser and an HTML5 parser as the table's characters.
TEST(WebText, EveryByteReadsBackAsItsCharacter) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string texts[] = {all, "\"" + all + "\\", "a<" + all + "&"};
  test::ScratchDir dir;
  std::string json = "[";
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>t</title>"
      "</head><body><table><tbody>\n";
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    if (i) json += ", ";
    append_json_string(json, texts[i]);
    html += "<tr><td>";
    append_html_text(html, texts[i]);
    html += "</td></tr>\n";
  }
  json += "]";
  html += "</tbody></table></body></html>\n";
  test::write_file(dir.file("t.json"), json);
  test::write_file(dir.file("t.html"), html);

  const std::string check = test::source_dir() + "/tests/support/web_check.py";
  // The JSON through the interpreter's own parser, printed back as UTF-8.
  test::RunResult j =
      test::run({"/usr/bin/python3", "-c",
                 "import json,sys; "
                 "sys.stdout.buffer.write('\\n'.join(json.load(open(sys.argv[1]))).encode())",
                 dir.file("t.json")});
  ASSERT_EQ(j.status, 0) << j.err;
  test::RunResult h = test::run({"/usr/bin/python3", check, "html", dir.file("t.html")});
  ASSERT_EQ(h.status, 0) << h.err;

  std::string want_json, want_html;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    if (i) want_json += '\n';
    want_json += cp437_to_utf8(texts[i]);
    want_html += "row\t" + cp437_to_utf8(texts[i]) + "\n";
  }
  EXPECT_EQ(j.out, want_json);
  EXPECT_EQ(h.out, "title\tt\n" + want_html);
}

// The fields are those of the scan's parse: the date the record's key
// comes from, the entry number it selected by, and the description after
// the date column, whatever the line's oddities.
TEST(WebText, EntryFieldsFromTheEntryLineAndTheLinesAfterIt) {
  struct Case {
    std::string lines, date;
    bool numbered;
    int number;
    std::string description;
    std::vector<std::string> more;
  };
  const std::vector<Case> cases = {
      {"BBSLIST.TXT     18734  03-01-93 Local BBS numbers, area 555\n"
       "  Over 120 boards\n",
       "03-01-93",
       false,
       0,
       "Local BBS numbers, area 555",
       {"Over 120 boards"}},
      // A numbered entry: its number apart from the description.
      {"=SPACEWR.ZIP   120832  02-14-93  7 Spacewar duel\n",
       "02-14-93",
       true,
       7,
       "Spacewar duel",
       {}},
      {"=MEMBERS.ZIP     4096  11-02-93   -12  Members-only door pack\n",
       "11-02-93",
       true,
       -12,
       "Members-only door pack",
       {}},
      {"=NONUM.ZIP       4096  11-02-93\n", "11-02-93", true, 0, "", {}},
      // The number is the word from offset 33, which here is not the
      // description's first: the description stays whole.
      {"=LONG.ZIP        4096  11-02-93 37 Thirty-seven\n",
       "11-02-93",
       true,
       7,
       "37 Thirty-seven",
       {}},
      // A name filling its field; blanks inside the description kept.
      {"ABCDEFGH.ZIP  1234567  12-31-99 two  blanks\n", "12-31-99", false, 0, "two  blanks", {}},
      // No description; a date that is no date, as written.
      {"EMPTY.ZIP          12  01-01-93\n", "01-01-93", false, 0, "", {}},
      {"ODD.ZIP             1  13-45-93 x\n", "13-45-93", false, 0, "x", {}},
      // A blank size field: the scan takes the date for the size and the
      // description's words for the date; the description is all there.
      {"BLANK.ZIP              01-15-93 Assorted card games\n",
       "Assorted card games",
       false,
       0,
       "Assorted card games",
       {}},
      {"BLANK.ZIP              01-15-93 Cards - two decks\n",
       "Cards - two decks",
       false,
       0,
       "Cards - two decks",
       {}},
      // A date one column late: the description begins after it.
      {"SHIFT.ZIP          345  01-15-93 Assorted\n", "01-15-93", false, 0, "Assorted", {}},
      {"SHORT.ZIP    7\n", "", false, 0, "", {}},
      {"A\n", "", false, 0, "", {}},
      // Continuation lines lose their indent; an empty one stays a line.
      {"TAX.ZIP        152004  01-30-93 Income tax\n  Shareware\n\n      Prints\n",
       "01-30-93",
       false,
       0,
       "Income tax",
       {"Shareware", "", "Prints"}},
      // A last line without LF is a line all the same.
      {"X.ZIP               1  01-01-93 d\n more", "01-01-93", false, 0, "d", {"more"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EntryFields f = entry_fields(c.lines);
    EXPECT_EQ(f.date, c.date);
    EXPECT_EQ(f.numbered, c.numbered);
    EXPECT_EQ(f.number, c.number);
    EXPECT_EQ(f.description, c.description);
    std::vector<std::string> more;
    std::string_view rest = f.more, line;
    while (next_more_line(rest, line)) more.emplace_back(line);
    EXPECT_EQ(more, c.more);
  }
}

}  // namespace
}  // namespace qx
