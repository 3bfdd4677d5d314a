// The HTML page's text and its sink.
#include "quilldex/web/html_page.h"

#include <optional>

#include "fms/entry_date.h"
#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/web/web_text.h"

namespace qx {
namespace {

// Columns by position (no class per cell, which would cost bytes on every
// row): 1 name, 2 size, 3 date, 4 description. Under 40rem the rows become
// blocks: name, size and date on a line, the description below.
constexpr std::string_view kStyle =
    R"(:root{color-scheme:light dark;--bg:#fcfcfa;--fg:#1c1c1c;--muted:#5a5d61;--line:#d9d9d2;--head:#eceff2;--link:#0a55a0}
@media (prefers-color-scheme:dark){:root{--bg:#15181c;--fg:#e5e5e0;--muted:#a3a7ad;--line:#343a41;--head:#20262d;--link:#8ec5ff}}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0 auto;max-width:76rem;padding:1rem;background:var(--bg);color:var(--fg);font:1rem/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
a{color:var(--link)}
h1{font-size:1.6rem;margin:0 0 .2rem}
h2{font-size:1.25rem;margin:1.6rem 0 .2rem}
h2 span{font-weight:normal;color:var(--muted)}
header p,.counts,.empty{margin:.15rem 0;color:var(--muted)}
pre{overflow-x:auto;font:.9rem/1.25 ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace}
nav ol{padding-left:1.6rem;margin:.4rem 0}
nav li{margin:.15rem 0}
section{content-visibility:auto;contain-intrinsic-size:auto 30rem}
table{border-collapse:collapse;width:100%;margin:.4rem 0}
th,td{padding:.2rem .5rem;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
thead th{background:var(--head);position:sticky;top:0}
td:nth-child(1){font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;white-space:nowrap}
th:nth-child(2),td:nth-child(2){text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}
td:nth-child(3){white-space:nowrap;font-variant-numeric:tabular-nums}
td:nth-child(4){overflow-wrap:anywhere}
.no{color:var(--muted);white-space:nowrap;font-variant-numeric:tabular-nums}
th button{font:inherit;font-weight:bold;color:inherit;background:none;border:0;padding:0;cursor:pointer}
th[aria-sort=ascending] button::after{content:" \25B2"}
th[aria-sort=descending] button::after{content:" \25BC"}
.filter input{font:inherit;width:100%;max-width:30rem;padding:.35rem .5rem}
.filter span{color:var(--muted)}
.top{font-size:.9rem}
footer{margin-top:2rem;border-top:1px solid var(--line)}
@media (max-width:40rem){body{padding:.6rem}
thead{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%)}
table,tbody,td{display:block}
tr{display:grid;grid-template-columns:1fr auto auto;column-gap:.8rem;padding:.35rem 0;border-bottom:1px solid var(--line)}
td{border:0;padding:0}
td:nth-child(4){grid-column:1/-1}}
)";

// A filter box over all rows and sorting of a table by the column whose
// heading is pressed; the page shows everything without it.
constexpr std::string_view kScript = R"((function () {
  "use strict";
  var main = document.querySelector("main");
  if (!main) return;
  var sections = null, timer = 0;
  var box = document.createElement("input");
  box.type = "search";
  box.placeholder = "Filter by name or description";
  box.setAttribute("aria-label", "Filter the files");
  var shown = document.createElement("span");
  shown.setAttribute("aria-live", "polite");
  var p = document.createElement("p");
  p.className = "filter";
  p.appendChild(box);
  p.appendChild(shown);
  main.insertBefore(p, main.firstChild);
  // A section without a match is hidden whole and its rows are left as
  // they are: with many entries, touching fewer rows is what keeps typing
  // and clearing quick.
  function filter() {
    var q = box.value.trim().toLowerCase(), i, j, total = 0, hits = 0;
    if (!sections) {
      sections = [];
      var all = main.querySelectorAll("section");
      for (i = 0; i < all.length; i++) {
        var rows = all[i].querySelectorAll("tbody tr"), texts = [];
        for (j = 0; j < rows.length; j++) texts.push(rows[j].textContent.toLowerCase());
        sections.push({el: all[i], rows: rows, texts: texts});
      }
    }
    for (i = 0; i < sections.length; i++) {
      var s = sections[i], match = [], n = 0;
      for (j = 0; j < s.texts.length; j++) {
        match.push(q === "" || s.texts[j].indexOf(q) >= 0);
        if (match[j]) n++;
      }
      total += s.texts.length;
      hits += n;
      var hideSection = q !== "" && n === 0;
      if (s.el.hidden !== hideSection) s.el.hidden = hideSection;
      if (hideSection) continue;
      for (j = 0; j < s.rows.length; j++)
        if (s.rows[j].hidden === match[j]) s.rows[j].hidden = !match[j];
    }
    shown.textContent = q === "" ? "" : " " + hits + " of " + total + " files";
  }
  box.addEventListener("input", function () {
    clearTimeout(timer);
    timer = setTimeout(filter, 150);
  });
  function key(row, col) {
    var c = row.cells[col];
    if (col === 1) return Number(c.textContent);
    if (col === 2) {
      var t = c.querySelector("time");
      return t ? t.getAttribute("datetime") : "";
    }
    // A description sorts by its text, not by an entry number in front.
    var no = col === 3 ? c.querySelector(".no") : null;
    return no ? c.textContent.slice(no.textContent.length + 1) : c.textContent;
  }
  function sortBy(th) {
    var table = th.closest("table"), col = th.cellIndex, body = table.tBodies[0];
    var up = th.getAttribute("aria-sort") !== "ascending";
    var heads = table.tHead.rows[0].cells, i;
    for (i = 0; i < heads.length; i++) heads[i].removeAttribute("aria-sort");
    th.setAttribute("aria-sort", up ? "ascending" : "descending");
    var list = [];
    for (i = 0; i < body.rows.length; i++) list.push([key(body.rows[i], col), i, body.rows[i]]);
    list.sort(function (a, b) {
      var d = a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0;
      return (up ? d : -d) || a[1] - b[1];
    });
    var frag = document.createDocumentFragment();
    for (i = 0; i < list.length; i++) frag.appendChild(list[i][2]);
    body.appendChild(frag);
  }
  var ths = document.querySelectorAll("thead th");
  for (var h = 0; h < ths.length; h++) {
    (function (th) {
      var b = document.createElement("button");
      b.type = "button";
      b.textContent = th.textContent;
      th.textContent = "";
      th.appendChild(b);
      b.addEventListener("click", function () { sortBy(th); });
    })(ths[h]);
  }
})();
)";

}  // namespace

// Each enumerator has its own return and the switch has no default, so a compiler that warns about
// unhandled enumerators can point here when SortOrder grows. The texts go into the page as they
// stand, so they must stay free of characters that HTML treats as markup.
std::string_view html_order_text(SortOrder order) {
  switch (order) {
    case SortOrder::kName:
      return "Sorted by name";
    case SortOrder::kNameRev:
      return "Sorted by name, reversed";
    case SortOrder::kDate:
      return "Sorted by date, oldest first";
    case SortOrder::kDateRev:
      return "Sorted by date, newest first";
  }
  // Reached only by a value that is none of the enumerators; it reads as the order by name.
  return "Sorted by name";
}

// Writes everything up to and including the opening body tag, which append_html_script_end closes.
// title_html is inserted as given, so the caller must pass text that is already HTML, such as the
// result of append_html_list_title.
void append_html_head(std::string& out, std::string_view title_html, std::string_view more_style) {
  // The policy starts from 'none' and admits just inline styles and inline scripts. The page
  // therefore has to carry all it needs in itself: an image, font or script file added to it would
  // be blocked by the browser until the policy names its source.
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'; base-uri 'none'; "
      "form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n<title>";
  out += title_html;
  out += "</title>\n<style>\n";
  out += kStyle;
  // Comes after kStyle because, at equal specificity, the later CSS rule wins; this lets a
  // caller's rules override the common ones.
  out += more_style;
  out += "</style>\n</head>\n<body>\n";
}

// The result is HTML, not plain text, since the title passes through append_html_text here;
// passing it through again would encode it twice. An empty title leaves out the dash as well.
void append_html_list_title(std::string& out, std::string_view title) {
  if (!title.empty()) {
    append_html_text(out, title);
    out += " - ";
  }
  out += "Master List of Download Files";
}

// The id "top" is the target of the link that html_section_end puts under each table, so the two
// must change together.
void append_html_banner(std::string& out, const ListStart& start) {
  out += "<header id=\"top\">\n<h1>";
  if (!start.title.empty()) {
    append_html_text(out, start.title);
    out += "</h1>\n<p>Master List of Download Files</p>\n";
  } else {
    out += "Master List of Download Files</h1>\n";
  }
  // The time stamp and the order text are added directly, unlike the title, so neither may hold
  // quotes or markup characters.
  out += "<p><time datetime=\"";
  out += start.clock.iso8601;
  out += "\">";
  out += updated_text(start.clock.local);
  out += "</time> &middot; ";
  out += html_order_text(start.order);
  out += "</p>\n</header>\n";
}

// Builds the page up to the opened main element, which html_page_end closes. Notes and sections
// belong between the two.
std::string html_page_start(const ListStart& start, const DirectoryList& dirs) {
  std::string title;
  append_html_list_title(title, start.title);
  std::string out;
  append_html_head(out, title);
  append_html_banner(out, start);
  out += "<nav aria-label=\"Directories\">\n<h2>Directories</h2>\n";
  if (dirs.empty()) {
    out += "<p class=\"empty\">No directories.</p>\n";
  } else {
    out += "<ol>\n";
    // Links are numbered from 1 by position: dirs[0] leads to #dir-1, dirs[1] to #dir-2.
    // append_html_section builds the matching ids from a running number, so sections must be
    // written in the order of dirs, one for each directory, or the links lead to the wrong place.
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      out += "<li><a href=\"#dir-";
      append_decimal(out, static_cast<std::int64_t>(i + 1));
      out += "\">";
      append_html_text(out, dirs[i].name);
      out += "</a> ";
      append_html_text(out, dirs[i].desc);
      out += "</li>\n";
    }
    out += "</ol>\n";
  }
  out += "</nav>\n<main>\n";
  return out;
}

// Copies the text piece by piece, so that line ends bypass append_html_text and reach the output
// as plain LF. For "a\nb" the loop writes "a" and LF, and the last call writes "b". Text that ends
// in LF leaves an empty rest, and text without one skips the loop.
void append_html_note(std::string& out, std::string_view text) {
  // LF ends a line of a text file; every other byte is a character.
  for (std::size_t lf; (lf = text.find('\n')) != std::string_view::npos;) {
    append_html_text(out, text.substr(0, lf));
    out += '\n';
    text.remove_prefix(lf + 1);
  }
  append_html_text(out, text);
}

// Leaves the section open for html_section_end to close. The id is used unescaped three times, for
// the section, for the heading with "-h" added, and for the aria-labelledby that ties them, so it
// must be valid inside a quoted attribute and unique in the page.
void append_html_section_heading(std::string& out, std::string_view id, const Directory& dir,
                                 std::int64_t files, std::int64_t bytes) {
  out += "<section id=\"";
  out += id;
  out += "\" aria-labelledby=\"";
  out += id;
  out += "-h\">\n<h2 id=\"";
  out += id;
  out += "-h\">";
  append_html_text(out, dir.name);
  out += " <span>";
  append_html_text(out, dir.desc);
  out += "</span></h2>\n<p class=\"counts\">Number of files: ";
  append_decimal(out, files);
  out += " &middot; Number of bytes: ";
  append_decimal(out, bytes);
  out += "</p>\n";
}

// The number counts from 1, as the links of html_page_start do: 3 gives the section id "dir-3" and
// the heading id "dir-3-h".
void append_html_section(std::string& out, std::size_t number, const Directory& dir,
                         std::int64_t files, std::int64_t bytes) {
  std::string id = "dir-";
  append_decimal(id, static_cast<std::int64_t>(number));
  append_html_section_heading(out, id, dir, files, bytes);
}

// The column order is relied on elsewhere: kStyle formats cells by nth-child and the script's
// key() picks its sort rule by cell index. Reordering the columns means changing those and
// append_html_row too.
std::string_view html_table_start() {
  return "<table>\n<thead><tr><th>Filename</th><th>Size</th><th>Date</th>"
         "<th>Description</th></tr></thead>\n<tbody>\n";
}

// Writes one row whose cells also serve as sort keys for the script. The size has to stay a bare
// number, because the script passes the cell's text to Number(), and a thousands separator would
// turn it into NaN.
void append_html_row(std::string& out, const ListEntry& e) {
  const EntryFields f = entry_fields(e.lines);
  out += "<tr><td>";
  append_html_text(out, e.name);
  out += "</td><td>";
  append_decimal(out, e.size);
  out += "</td><td>";
  // The script sorts dates by the datetime attribute, where ISO dates compare correctly as text,
  // while the reader sees the entry's own wording. Without a valid date there is no time element;
  // the script then takes "" as the key, which sorts before every date in ascending order.
  if (std::optional<CivilDate> d = date_of_key(e.datekey)) {
    out += "<time datetime=\"";
    out += iso_date(*d);
    out += "\">";
    append_html_text(out, f.date);
    out += "</time>";
  } else {
    append_html_text(out, f.date);
  }
  out += "</td><td>";
  // The entry number stands apart, in front: the description is the text.
  if (f.numbered) {
    out += "<span class=\"no\">No.&nbsp;";
    append_decimal(out, f.number);
    // Exactly one space must follow the span, because the script skips the span's length plus one
    // to find the description. For "No. 12" that is 6 characters plus 1, so the sort key starts at
    // the seventh offset, the first letter of the description.
    out += "</span> ";
  }
  append_html_text(out, f.description);
  // The further lines are walked through a separate view, so f.more itself stays as it was.
  std::string_view more = f.more, line;
  while (next_more_line(more, line)) {
    out += "<br>";
    append_html_text(out, line);
  }
  out += "</td></tr>\n";
}

// had_entries must tell whether html_table_start was written for this section, since only then are
// there table tags to close.
std::string_view html_section_end(bool had_entries) {
  return had_entries
             ? "</tbody>\n</table>\n<p class=\"top\"><a href=\"#top\">Back to the top</a></p>\n"
               "</section>\n"
             : "<p class=\"empty\">No files in this directory.</p>\n</section>\n";
}

// The script goes last in the body because it runs as soon as it is parsed and looks up main and
// the table headings at once; placed in the head, it would find no main and return. kScript is
// inserted raw, so it must never contain a closing script tag, even inside a string or comment.
void append_html_script_end(std::string& out) {
  out += "<script>\n";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
}

// Closes main, adds the footer and ends the document, so nothing may be appended after it.
std::string html_page_end(std::int64_t files, std::int64_t bytes) {
  std::string out = "</main>\n<footer>\n<p>Total number of files in all directories: ";
  append_decimal(out, files);
  out += "</p>\n<p>Total number of bytes in all directories: ";
  append_decimal(out, bytes);
  out += "</p>\n</footer>\n";
  append_html_script_end(out);
  return out;
}

namespace {

constexpr std::size_t kWriteBackEvery = 1024 * 1024;

}  // namespace

HtmlSink::HtmlSink(const std::string& path, const DirectoryList& dirs)
    : file_(path, "HTML file", kWriteBackEvery), tally_(dirs), dirs_(dirs) {}

// Does nothing when no note is open, so callers need not check. It must run before other markup is
// added, or that markup would land inside the pre element.
void HtmlSink::close_note() {
  if (!in_note_) return;
  text_ += "</pre>\n";
  in_note_ = false;
}

// Assigns rather than appends, so anything already gathered in text_ is lost; this has to be the
// first call. The text stays in text_ until a later method hands it to file_.
void HtmlSink::begin(const ListStart& start) {
  text_ = html_page_start(start, dirs_);
}

// The first piece opens the pre element and later pieces continue it, so text delivered in several
// calls shows as one block. It stays open until close_note.
void HtmlSink::note(std::string_view text) {
  if (!in_note_) text_ += "<pre class=\"note\">\n";  // the parser drops this LF, not the text's
  in_note_ = true;
  append_html_note(text_, text);
  file_.put_raw(text_);
}

void HtmlSink::header_text(std::string_view text) {
  note(text);
}

void HtmlSink::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  close_note();
  tally_.begin_section(dir, files, bytes);
  // The counter is raised before use, so starting from 0 the first section becomes dir-1, matching
  // the first link of the directory list.
  append_html_section(text_, ++sections_, dir, files, bytes);
  file_.put_raw(text_);
}

void HtmlSink::entry(const ListEntry& e) {
  tally_.entry(e);
  // The table is opened by the first entry, not by begin_section, so a section without entries
  // gets no empty table.
  if (!in_table_) text_ += html_table_start();
  in_table_ = true;
  append_html_row(text_, e);
  file_.put_raw(text_);
}

void HtmlSink::end_section() {
  // tally_ received the announced counts in begin_section and every entry since; a false result
  // here is reported as a write failure.
  if (!tally_.end_section()) file_.fail_write(kEntriesDiffer);
  // in_table_ must be read before it is reset: the other way round, a filled section would get the
  // "No files" text and its table would stay open.
  text_ += html_section_end(in_table_);
  in_table_ = false;
}

void HtmlSink::footer_text(std::string_view text) {
  if (!in_footer_) close_note();  // the header's, when no section came between
  // From now on further pieces skip close_note and share one pre element. With no sections, two
  // header pieces and two footer pieces thus give two blocks, not one or four.
  in_footer_ = true;
  note(text);
}

// Ends the page: a footer note still open is closed first, so that the totals do not fall inside
// it. The closing text remains in text_ until finish writes it.
void HtmlSink::totals(std::int64_t files, std::int64_t bytes) {
  if (!tally_.totals(files, bytes)) file_.fail_write(kEntriesDiffer);
  close_note();
  text_ += html_page_end(files, bytes);
}

// Must follow totals, whose text is still waiting in text_. The rest is written before file_ is
// finished.
void HtmlSink::finish() {
  file_.write_raw(text_);
  text_.clear();
  file_.finish();
}

// A separate step that finish does not take by itself; the caller has to ask for it.
void HtmlSink::commit() {
  file_.commit();
}

}  // namespace qx
