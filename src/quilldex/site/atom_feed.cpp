// The Atom feed's text and its sink.
#include "quilldex/site/atom_feed.h"

#include <algorithm>

#include "fms/entry_date.h"
#include "quilldex/fatal_error.h"
#include "quilldex/newfiles/new_files.h"
#include "quilldex/web/html_page.h"
#include "quilldex/web/web_text.h"
#include "textfile/ascii.h"

namespace qx {
namespace {

// Gathers the new entries met during one walk of the list and writes them out as a single Atom
// document. AtomSink takes begin first, then begin_section, entry and end_section for each
// directory, then totals, finish and commit. Entries collect in kept_, a bounded heap, and
// feed_order decides both which one is dropped when it is full and how the feed is sorted at the
// end. The feed's text is built and written only at the totals, while the tally checks the entries
// against the announced counts along the way.
constexpr char kTagDate[] = ",1980:new-files";

// "yyyy-mm-dd" of a date held as yyyymmdd.
std::string feed_date(std::int32_t yyyymmdd) {
  // For example 19960305 gives 19960305 / 10000 = 1996, 199603 % 100 = 3 and 19960305 % 100 = 5.
  return iso_date(CivilDate{yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100});
}

// A null e gives the id of the feed itself. Directory and name are percent-encoded, so a '/'
// within either cannot be taken for a separator; since the date is part of the id, a file listed
// again under a new date counts as a new entry.
void append_tag(std::string& out, std::string_view label, const FeedEntry* e) {
  out += "tag:";
  out += label;
  out += kTagDate;
  if (e == nullptr) return;
  out += '/';
  append_percent_encoded(out, e->dir);
  out += '/';
  append_percent_encoded(out, e->name);
  out += '/';
  out += feed_date(e->date);
}

// <tag attributes>text</tag> on a line of its own.
void append_element(std::string& out, std::string_view indent, std::string_view tag,
                    std::string_view cp437, std::string_view attributes = {}) {
  out += indent;
  out += '<';
  out += tag;
  out += attributes;
  out += '>';
  append_html_note(out, cp437);  // LFs end lines; &, <, > and " as references, XML's too
  out += "</";
  out += tag;
  out += ">\n";
}

// The file name goes in unescaped, so it must hold nothing that XML reserves; the URL may come
// with or without its final slash.
void append_link(std::string& out, std::string_view indent, std::string_view url,
                 std::string_view file) {
  out += indent;
  out += "<link rel=\"alternate\" type=\"text/html\" href=\"";
  append_html_text(out, url);  // printable ASCII only (command_line.h)
  if (!url.ends_with('/')) out += '/';
  out += file;
  out += "\"/>\n";
}

}  // namespace

std::string tag_label(std::string_view title) {
  std::string label;
  for (char c : title) {
    c = lower_ascii(c);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // A run of other characters becomes one '-', and none is put in front: "The  Cave (BBS)!"
    // becomes "the-cave-bbs-" here and loses its last '-' below.
    if (keep || (!label.empty() && label.back() != '-')) label += keep ? c : '-';
  }
  // Cut before the trimming, because the cut itself can leave a '-' at the end.
  if (label.size() > 63) label.resize(63);
  while (!label.empty() && label.back() == '-') label.pop_back();
  return label.empty() ? "board" : label;
}

void append_percent_encoded(std::string& out, std::string_view bytes) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    // Unsigned, since a negative char would index outside kHex; byte 0xE9 gives 14 and 9, hence
    // "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// A strict order, as the heap and the sort require: equal entries compare false both ways. Names
// compare byte by byte, so upper case comes before lower case.
bool feed_order(const FeedEntry& a, const FeedEntry& b) {
  if (a.date != b.date) return a.date > b.date;
  if (int c = a.name.compare(b.name); c != 0) return c < 0;
  if (a.dir_index != b.dir_index) return a.dir_index < b.dir_index;
  return a.place < b.place;
}

std::string atom_feed(const FeedHead& head, const std::vector<FeedEntry>& entries) {
  const std::string label = tag_label(head.title);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n  <id>";
  append_tag(out, label, nullptr);
  out += "</id>\n";
  std::string title;
  if (head.title.empty()) {
    title = std::string("New files in the last ") + std::to_string(head.days);
    title += head.days == 1 ? " day" : " days";
  } else {
    title = new_files_title(head.title, head.days);
  }
  append_element(out, "  ", "title", title);
  out += "  <updated>";
  out += head.updated;
  out += "</updated>\n  <author><name>";
  append_html_text(out, head.title.empty() ? std::string_view("Sysop") : head.title);
  out += "</name></author>\n";
  if (!head.site_url.empty()) append_link(out, "  ", head.site_url, "index.html");
  for (const FeedEntry& e : entries) {
    out += "  <entry>\n    <id>";
    append_tag(out, label, &e);
    out += "</id>\n    <title>";
    append_html_text(out, e.name);
    out += " in ";
    append_html_text(out, e.dir);
    out += "</title>\n    <updated>";
    out += feed_date(e.date);
    out += "T00:00:00Z</updated>\n";
    if (!e.page.empty()) append_link(out, "    ", head.site_url, e.page);
    append_element(out, "    ", "content", e.text, " type=\"text\"");
    out += "  </entry>\n";
  }
  out += "</feed>\n";
  return out;
}

AtomSink::AtomSink(const std::string& path, int days, std::string site_url,
                   const DirectoryList& dirs)
    : file_(path, "Atom file"), tally_(dirs), days_(days), site_url_(std::move(site_url)) {}

// Title and clock text are copied into members because the feed is only built at the totals;
// first_date_ has to be set before the first entry is judged.
void AtomSink::begin(const ListStart& start) {
  title_ = start.title;
  updated_ = start.clock.iso8601;
  first_date_ = first_new_date(start.clock.local, days_);
}

void AtomSink::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  tally_.begin_section(dir, files, bytes);
  ++dir_index_;
  dir_ = dir.name;
  in_section_ = 0;
  // Done for every directory in turn, before it is known whether any of its entries is new.
  if (!site_url_.empty()) base_ = names_.take(dir.name, site_page_count(files));
}

void AtomSink::entry(const ListEntry& e) {
  tally_.entry(e);
  // Counted before the date test, because old entries take up room on the pages too and the page
  // number below depends on it.
  const std::int64_t number = in_section_++;
  const std::int32_t date = new_entry_date(e.datekey, first_date_);
  if (date == 0) return;
  FeedEntry f;
  f.date = date;
  f.name = e.name;
  f.dir_index = dir_index_;
  f.place = EntryPlace::at(e.fms_index, e.offset);
  // Up to here f has just the fields that feed_order compares, so an entry that is turned away
  // costs no work on its text.
  if (kept_.size() == kMaxFeedEntries) {
    if (!feed_order(f, kept_.front())) return;  // after all those kept
    // With feed_order as the "less" of the heap, front() is the entry that comes last in the feed;
    // pop_heap moves it to the back, where pop_back can drop it.
    std::pop_heap(kept_.begin(), kept_.end(), feed_order);
    kept_.pop_back();
  }
  f.dir = dir_;
  const EntryFields fields = entry_fields(e.lines);
  // A numbered entry's number in front, as the pages show it.
  if (fields.numbered) {
    f.text = "No. ";
    append_decimal(f.text, fields.number);
    f.text += ' ';
  }
  f.text += fields.description;
  std::string_view more = fields.more, line;
  while (next_more_line(more, line)) {
    f.text += '\n';
    f.text += line;
  }
  // Numbers start at 0 and pages at 1: entry 0 is on page 1, and entry kSiteEntriesPerPage is the
  // first on page 2.
  if (!site_url_.empty())
    f.page = site_page_file(base_, static_cast<std::size_t>(number / kSiteEntriesPerPage) + 1);
  kept_.push_back(std::move(f));
  std::push_heap(kept_.begin(), kept_.end(), feed_order);
}

void AtomSink::end_section() {
  if (!tally_.end_section()) file_.fail_write(kEntriesDiffer);
}

void AtomSink::totals(std::int64_t files, std::int64_t bytes) {
  if (!tally_.totals(files, bytes)) file_.fail_write(kEntriesDiffer);
  // Sorting puts the entries in the order atom_feed expects and ends the use of kept_ as a heap,
  // so no entry may follow.
  std::sort(kept_.begin(), kept_.end(), feed_order);
  // FeedHead only views title_, updated_ and site_url_, which outlive the call as members.
  file_.write_raw(atom_feed(FeedHead{title_, days_, updated_, site_url_}, kept_));
}

void AtomSink::finish() {
  file_.finish();
}

void AtomSink::commit() {
  file_.commit();
}

}  // namespace qx
