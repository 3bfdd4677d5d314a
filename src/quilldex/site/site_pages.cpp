// The site's index and directory pages as text.
#include "quilldex/site/site_pages.h"

#include "quilldex/site/site_names.h"
#include "quilldex/web/html_page.h"
#include "quilldex/web/web_text.h"

namespace qx {
namespace {

// What the site's pages add to the page's style: the links between pages;
// in the index, a directory's name (set like a file name) with its
// description in the first column, the counts set right like the sizes of a
// directory's table. On a phone the row's three cells stay on one line.
constexpr std::string_view kSiteStyle =
    R"(.pages{margin:.6rem 0}
.dirs td:nth-child(1){font-family:inherit;white-space:normal}
.dirs td:nth-child(1) a{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;margin-right:.5rem}
.dirs td:nth-child(3),.dirs th:nth-child(3){text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}
)";

void append_link(std::string& out, std::string_view file, std::string_view rel,
                 std::string_view text) {
  out += "<a href=\"";
  out += file;
  out += '"';
  if (!rel.empty()) {
    out += " rel=\"";
    out += rel;
    out += '"';
  }
  out += '>';
  out += text;
  out += "</a>";
}

// The links from a directory's page to the index and the pages beside it.
void append_pager(std::string& out, const SitePage& p) {
  out += "<nav class=\"pages\" aria-label=\"Pages\">";
  append_link(out, "index.html", "", "All directories");
  if (p.pages > 1) {
    out += " &middot; Page ";
    append_decimal(out, static_cast<std::int64_t>(p.page));
    out += " of ";
    append_decimal(out, static_cast<std::int64_t>(p.pages));
    out += " (entries ";
    append_decimal(out, p.first);
    out += " to ";
    append_decimal(out, p.last);
    out += ')';
    if (p.page > 1) {
      out += " &middot; ";
      append_link(out, site_page_file(p.base, p.page - 1), "prev", "Previous page");
    }
    if (p.page < p.pages) {
      out += " &middot; ";
      append_link(out, site_page_file(p.base, p.page + 1), "next", "Next page");
    }
  }
  out += "</nav>\n";
}

}  // namespace

std::string site_page_start(const ListStart& start, const Directory& dir, std::int64_t files,
                            std::int64_t bytes, const SitePage& p) {
  std::string title;
  append_html_text(title, dir.name);
  if (p.pages > 1) {
    title += " (page ";
    append_decimal(title, static_cast<std::int64_t>(p.page));
    title += " of ";
    append_decimal(title, static_cast<std::int64_t>(p.pages));
    title += ')';
  }
  title += " - ";
  append_html_list_title(title, start.title);
  std::string out;
  append_html_head(out, title, kSiteStyle);
  append_html_banner(out, start);
  append_pager(out, p);
  out += "<main>\n";
  append_html_section_heading(out, "dir-1", dir, files, bytes);
  return out;
}

std::string site_page_end(const SitePage& p, bool had_entries) {
  std::string out(html_section_end(had_entries));
  out += "</main>\n";
  append_pager(out, p);
  append_html_script_end(out);
  return out;
}

std::string site_index_start(const ListStart& start) {
  std::string title;
  append_html_list_title(title, start.title);
  std::string out;
  append_html_head(out, title, kSiteStyle);
  append_html_banner(out, start);
  out += "<main>\n";
  return out;
}

std::string_view site_index_table_start() {
  return "<section id=\"dirs\" aria-labelledby=\"dirs-h\">\n<h2 id=\"dirs-h\">Directories</h2>\n"
         "<table class=\"dirs\">\n<thead><tr><th>Directory</th><th>Files</th><th>Bytes</th></tr>"
         "</thead>\n<tbody>\n";
}

// The row's end tags are left out, as HTML allows, and the description
// shares the name's cell: a board of a thousand directories keeps its index
// small.
void append_site_index_row(std::string& out, std::string_view base, const Directory& dir,
                           std::int64_t files, std::int64_t bytes) {
  out += "<tr><td><a href=";
  out += site_page_file(base, 1);  // a-z, 0-9 and '-': no quotes needed
  out += '>';
  append_html_text(out, dir.name);
  out += "</a> ";
  append_html_text(out, dir.desc);
  out += "<td>";
  append_decimal(out, files);
  out += "<td>";
  append_decimal(out, bytes);
  out += '\n';
}

std::string_view site_index_table_end() {
  return "</tbody>\n</table>\n</section>\n";
}

std::string_view site_index_no_directories() {
  return "<p class=\"empty\">No directories.</p>\n";
}

std::string site_index_end(std::int64_t files, std::int64_t bytes) {
  std::string out = "</main>\n<footer>\n<p>Total number of files in all directories: ";
  append_decimal(out, files);
  out += "</p>\n<p>Total number of bytes in all directories: ";
  append_decimal(out, bytes);
  out += "</p>\n</footer>\n</body>\n</html>\n";
  return out;
}

}  // namespace qx
