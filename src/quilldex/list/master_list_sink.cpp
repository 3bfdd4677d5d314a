// The master list written block by block as the walk hands them over.
#include "quilldex/list/master_list_sink.h"

#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"

namespace qx {

// lines_ is built from list_.writer(), so list_ has to stay declared before it in the class:
// members are initialised in declaration order.
MasterListSink::MasterListSink(const std::string& listfile, StatusPanel& status,
                               std::size_t line_budget)
    : list_(listfile, "output file"), lines_(list_.writer(), status, line_budget) {}

void MasterListSink::begin(const ListStart& start) {
  list_.write(banner_text(start.title, start.clock.local));
}

void MasterListSink::header_text(std::string_view text) {
  list_.write(text);
}

void MasterListSink::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  list_.write(dir_heading_text(dir, files, bytes));
  files_ = files;
  written_ = 0;
}

// Each piece keeps its LF, and only the first is added with first true: "A\nB\n" gives "A\n", then
// "B\n". Text without a final LF is taken to its end.
void MasterListSink::entry(const ListEntry& e) {
  ++written_;
  bool first = true;
  for (std::size_t from = 0; from < e.lines.size();) {
    std::size_t end = e.lines.find('\n', from);
    end = end == std::string_view::npos ? e.lines.size() : end + 1;
    lines_.add(e.lines.substr(from, end - from), first);
    first = false;
    from = end;
  }
}

void MasterListSink::end_section() {
  // Flushing comes before the check so that a failure in writing the held lines shows up in this
  // section, and before the next heading, which goes straight to list_.
  lines_.flush();
  list_.check();
  if (written_ != files_) list_.fail_write(kEntriesDiffer);
}

void MasterListSink::footer_text(std::string_view text) {
  list_.write(text);
}

void MasterListSink::totals(std::int64_t files, std::int64_t bytes) {
  list_.write(totals_text(files, bytes));
}

void MasterListSink::finish() {
  list_.finish();
}

void MasterListSink::commit() {
  list_.commit();
}

}  // namespace qx
