// The text of the site's pages, pure functions over the list's blocks: the
// index (the banner, the header and footer texts, a table of the
// directories with their counts, each linking to its first page, and the
// totals) and a directory's pages (the banner, links to the index and to
// the page before and after, the directory's heading and counts, a table of
// at most kSiteEntriesPerPage entries). They have the look of the HTML page
// (web/html_page.h), whose pieces they share; a directory's page has its
// filter box and column sort, which work on the page shown. The index has no
// script, so it stays small for a board of a thousand directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quilldex/list/list_sink.h"
#include "quilldex/records.h"

namespace qx {

// One page of a directory: its name's base (site_names.h), its number of
// pages, and the directory's entries it holds, numbered from 1 (none on
// the page of an empty directory: first is then 0).
struct SitePage {
  std::string_view base;
  std::size_t page = 1, pages = 1;
  std::int64_t first = 0, last = 0;
};

// The page of a directory up to its first entry: the document's head, the
// banner, the links to the index and the pages beside it, the directory's
// heading with its counts (the whole directory's on every page).
std::string site_page_start(const ListStart& start, const Directory& dir, std::int64_t files,
                            std::int64_t bytes, const SitePage& p);
// After the page's last entry, or after its heading when it has none.
std::string site_page_end(const SitePage& p, bool had_entries);

// The index up to the header file's text, which append_html_note gives.
std::string site_index_start(const ListStart& start);
// The index's table of directories begins before the first directory's row
// and ends after the last.
std::string_view site_index_table_start();
void append_site_index_row(std::string& out, std::string_view base, const Directory& dir,
                           std::int64_t files, std::int64_t bytes);
std::string_view site_index_table_end();
// Stands for the table on a site without directories.
std::string_view site_index_no_directories();
// After the footer file's text: the totals and the document's end.
std::string site_index_end(std::int64_t files, std::int64_t bytes);

}  // namespace qx
