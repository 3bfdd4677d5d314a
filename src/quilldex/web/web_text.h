// Catalogue text for the web renditions of the list: code page 437 bytes
// as UTF-8, escaped for a JSON string or for HTML, and an entry's date,
// description and further lines taken from its lines as the list holds
// them. Pure functions; the appenders add to the end of a caller's buffer.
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

// An entry's fields beside the name and size of its record.
struct EntryFields {
  // The date as written in the entry line: the second word after the name
  // field (offsets 0-12), the first being the size. Empty when missing.
  std::string_view date;
  // The rest of the entry line after the date, leading blanks removed.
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
