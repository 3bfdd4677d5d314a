// The new-files list written from the list's walk, a section at a time.
#include <cerrno>

#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/newfiles/new_files.h"

namespace qx {

NewFilesSink::NewFilesSink(const std::string& path, int days)
    : days_(days), file_(path, "Unable to open new files list", "Unable to write new files list") {
  out_.attach(file_.take_fd());
}

void NewFilesSink::check_written() {
  if (!out_.failed()) return;
  throw FatalError{file_.write_message(), file_.path(), out_.error()};
}

void NewFilesSink::begin(const ListStart& start) {
  first_day_ = first_new_day(start.clock.local, days_);
  out_.write(banner_text(new_files_title(start.title, days_), start.clock.local));
}

void NewFilesSink::begin_section(const Directory& dir, std::int64_t, std::int64_t) {
  dir_ = dir;
  section_.clear();
}

void NewFilesSink::entry(const ListEntry& e) {
  std::optional<std::int64_t> day = entry_day(e.datekey);
  if (!day || *day < first_day_) return;
  section_.add(e, *day);
  if (counted_.insert(entry_place(e.fms_index, e.offset)).second) {
    ++files_;
    bytes_ += e.size;
  }
}

void NewFilesSink::end_section() {
  if (section_.entries.empty()) return;  // a directory without new entries is left out
  order_newest_first(section_);
  out_.write(
      dir_heading_text(dir_, static_cast<std::int64_t>(section_.entries.size()), section_.bytes));
  for (const NewEntry& n : section_.entries) out_.write(section_.lines(n));
  section_.clear();
  check_written();
}

void NewFilesSink::totals(std::int64_t, std::int64_t) {
  if (files_ == 0) out_.write(no_new_files_text(days_));
  out_.write(totals_text(files_, bytes_));
}

void NewFilesSink::finish() {
  check_written();
  out_.sync();
  if (!out_.close()) throw FatalError{file_.write_message(), file_.path(), errno};
}

void NewFilesSink::commit() {
  file_.commit();
}

}  // namespace qx
