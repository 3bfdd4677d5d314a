// Writing the site's pages from the list's walk.
#include "quilldex/site/site_sink.h"

#include <algorithm>

#include "quilldex/fatal_error.h"
#include "quilldex/web/html_page.h"

namespace qx {

SiteSink::SiteSink(const std::string& path, const DirectoryList& dirs, unsigned workers)
    : dir_(path, workers), index_(dir_, "index.html"), tally_(dirs) {}

void SiteSink::begin(const ListStart& start) {
  title_ = start.title;
  clock_ = start.clock;
  order_ = start.order;
  chain_ = &start.chain;
  index_.text() = site_index_start(start);
}

void SiteSink::close_note() {
  if (!in_note_) return;
  index_.text() += "</pre>\n";
  in_note_ = false;
}

void SiteSink::note(std::string_view text) {
  if (!in_note_) index_.text() += "<pre class=\"note\">\n";
  in_note_ = true;
  append_html_note(index_.text(), text);
  index_.put();
}

void SiteSink::end_directories() {
  if (directories_ended_) return;
  directories_ended_ = true;
  index_.text() += had_sections_ ? site_index_table_end() : site_index_no_directories();
}

void SiteSink::header_text(std::string_view text) {
  note(text);
}

void SiteSink::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  close_note();
  tally_.begin_section(dir, files, bytes);
  if (!had_sections_) index_.text() += site_index_table_start();
  had_sections_ = true;
  section_ = dir;
  files_ = files;
  bytes_ = bytes;
  page_ = SitePage{};
  page_.pages = site_page_count(files);
  base_ = names_.take(dir.name, page_.pages);
  page_.base = base_;
  page_.page = 0;
  done_ = 0;
  append_site_index_row(index_.text(), base_, dir, files, bytes);
  index_.put();
  open_page();
}

void SiteSink::open_page() {
  ++page_.page;
  page_.first = files_ == 0 ? 0 : done_ + 1;
  page_.last = page_.page == page_.pages ? files_ : done_ + kSiteEntriesPerPage;
  file_.emplace(dir_, site_page_file(base_, page_.page));
  const ListStart start{title_, clock_, order_, *chain_};
  file_->text() = site_page_start(start, section_, files_, bytes_, page_);
}

void SiteSink::close_page() {
  file_->text() += site_page_end(page_, done_ >= page_.first && page_.first > 0);
  file_->finish();
  file_.reset();
}

void SiteSink::entry(const ListEntry& e) {
  tally_.entry(e);
  if (!file_) return;  // outside a section: a fault, which the tally reports at its end
  // A full page is followed by the next; the last page takes whatever
  // comes, so no name outside the section's own is ever written.
  if (done_ == page_.last && page_.page < page_.pages) {
    close_page();
    open_page();
  }
  if (done_ + 1 == page_.first) file_->text() += html_table_start();
  append_html_row(file_->text(), e);
  ++done_;
  file_->put();
}

void SiteSink::end_section() {
  if (!tally_.end_section()) dir_.fail_write(kEntriesDiffer);
  if (!file_) return;
  // Pages the walk gave fewer entries for than it said are still written.
  while (true) {
    const bool last = page_.page == page_.pages;
    close_page();
    if (last) break;
    open_page();
  }
}

void SiteSink::footer_text(std::string_view text) {
  if (!in_footer_) close_note();  // the header's, when no section came between
  in_footer_ = true;
  end_directories();
  note(text);
}

void SiteSink::totals(std::int64_t files, std::int64_t bytes) {
  if (!tally_.totals(files, bytes)) dir_.fail_write(kEntriesDiffer);
  close_note();
  end_directories();
  index_.text() += site_index_end(files, bytes);
}

void SiteSink::finish() {
  index_.finish();
  dir_.finish();
}

void SiteSink::commit() {
  dir_.commit();
}

}  // namespace qx
