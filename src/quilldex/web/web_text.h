// Catalogue text for the web renditions of the list: code page 437 bytes
// as UTF-8, escaped for a JSON string or for HTML, and an entry's date,
// number, description and further lines taken from its lines as the list
// holds them. Pure functions; the appenders add to the end of a caller's buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// The bytes decoded by the CP437 table, as the inside of a JSON string:
// '"' and '\' are escaped. The table gives every byte a visible character
// (control bytes are the PC's pictographs, 0x00 a blank), so no control
// character reaches the document and no byte can end the string.
void append_json_text(std::string& out, std::string_view cp437);
// The same in double quotes: a whole JSON string.
void append_json_string(std::string& out, std::string_view cp437);

// The bytes decoded by the CP437 table as HTML text, with &, <, > and "
// written as character references: safe as element text and inside a
// double-quoted attribute alike.
void append_html_text(std::string& out, std::string_view cp437);

// The number in decimal.
void append_decimal(std::string& out, std::int64_t v);

// An entry's fields beside the name and size of its record, taken from its
// entry line by the scan's own parse (scan.h), so they are those of the
// record the list was sorted by, whatever the line holds.
struct EntryFields {
  // The date as the scan read it: the text from the first character of its
  // month word to the last of its year word, normally mm-dd-yy. Empty when
  // the line has none.
  std::string_view date;
  // A numbered ("=") entry, and its entry number as the scan read it.
  bool numbered = false;
  std::int16_t number = 0;
  // The text after the date column (from offset 31, or from the end of the
  // date when the date the scan read begins before offset 32 and ends
  // later), leading blanks removed; of a numbered entry, without the word
  // that holds its number (and the blanks after it) when that word stands
  // first there.
  std::string_view description;
  // The continuation lines, each ending in LF (see next_more_line).
  std::string_view more;
};
// lines: the entry line and its continuation lines, each ending in LF.
EntryFields entry_fields(std::string_view lines);

// Takes the first line off more: its text without the LF and without the
// blanks that indent it. False when more is empty.
bool next_more_line(std::string_view& more, std::string_view& line);

}  // namespace qx
