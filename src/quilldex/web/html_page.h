// The HTML page: the list as one self-contained UTF-8 HTML5 file (inline
// style, an optional inline script, nothing fetched from anywhere), light
// or dark as the reader's system prefers, readable on a phone and a
// desktop. The title, a list of the directories linking to their
// sections, each section a table of name, size, date and description
// (continuation lines kept as lines) under its counts, the header and
// footer texts, the totals. Written as the list's walk hands the entries
// over; the small script adds a filter box and sorting by column, and the
// page is whole without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/list/entry_tally.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/list/output_file.h"

namespace qx {

// How the page says the order: "Sorted by name", "Sorted by date, newest
// first", ...
std::string_view html_order_text(SortOrder order);

// The pieces that every page of the board has, shared with the site's
// pages (site/): the document up to <body>, its style light or dark and
// laid out for phones, with the title (already HTML text) and any
// style a kind of page adds; the list's title as the <title> says it; the
// banner (title, time made, order); and the script that adds the filter
// box and the column sort, with the document's end.
void append_html_head(std::string& out, std::string_view title_html,
                      std::string_view more_style = {});
void append_html_list_title(std::string& out, std::string_view title);
void append_html_banner(std::string& out, const ListStart& start);
void append_html_script_end(std::string& out);
// A section's start: its heading, with the directory's name and
// description, and its counts; id names the section.
void append_html_section_heading(std::string& out, std::string_view id, const Directory& dir,
                                 std::int64_t files, std::int64_t bytes);

// The pieces of the page, in the order they are written. Sections are
// numbered from 1 in directory order; section i has the id "dir-i".
std::string html_page_start(const ListStart& start, const DirectoryList& dirs);
// Header or footer text: its LFs end lines, every other byte is a
// character of the table.
void append_html_note(std::string& out, std::string_view text);
// A section's heading and counts; the table starts with its first entry,
// and a section without any says so instead.
void append_html_section(std::string& out, std::size_t number, const Directory& dir,
                         std::int64_t files, std::int64_t bytes);
std::string_view html_table_start();
void append_html_row(std::string& out, const ListEntry& e);
std::string_view html_section_end(bool had_entries);
std::string html_page_end(std::int64_t files, std::int64_t bytes);

class HtmlSink : public ListSink {
 public:
  // dirs: the directories the walk will give sections for, in order, for
  // the page's list of them. Creates the new file beside path: "Unable to
  // open HTML file". Checks itself: a section whose entries are not as
  // many as its heading counts, or totals that are not the entries of
  // every section (each counted once), fail with "Unable to write HTML
  // file" and the reason "entries differ from the totals".
  HtmlSink(const std::string& path, const DirectoryList& dirs);

  void begin(const ListStart& start) override;
  void header_text(std::string_view text) override;
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override;
  void entry(const ListEntry& e) override;
  void end_section() override;
  void footer_text(std::string_view text) override;
  void totals(std::int64_t files, std::int64_t bytes) override;
  // "Unable to write HTML file" when the page could not be written.
  void finish() override;
  void commit() override;

 private:
  void note(std::string_view text);  // header or footer text, in a <pre> of its own
  void close_note();                 // ends the header or footer text when one is open

  OutputFile file_;
  std::string text_;  // gathered for the file, written out once it has grown
  EntryTally tally_;
  DirectoryList dirs_;
  std::size_t sections_ = 0;
  bool in_note_ = false;
  bool in_footer_ = false;
  bool in_table_ = false;
};

}  // namespace qx
