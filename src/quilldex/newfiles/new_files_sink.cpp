// The new-files list written from the list's walk, a section at a time:
// gathered on the walk's thread, sorted and written by a worker behind it
// (or, on one processor, on the walk's thread when the next is handed
// over).
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/newfiles/new_files.h"
#include "quilldex/processors.h"

namespace qx {

NewFilesSink::NewFilesSink(const std::string& path, int days, const DirectoryList& dirs)
    : days_(days),
      file_(path, "Unable to open new files list", "Unable to write new files list"),
      fd_(file_.take_fd()),
      shared_codes_(codes_listed_twice(dirs)),
      behind_(spare_processors() > 0 ? 1 : 0) {
  out_.attach(fd_);
}

void NewFilesSink::check_written() {
  if (!out_.failed()) return;
  throw FatalError{file_.write_message(), file_.path(), out_.error()};
}

void NewFilesSink::wait_behind() {
  if (!has_pending_) return;
  has_pending_ = false;
  behind_.wait(pending_);
}

void NewFilesSink::begin(const ListStart& start) {
  first_date_ = first_new_date(start.clock.local, days_);
  out_.write(banner_text(new_files_title(start.title, days_), start.clock.local, kNewFilesCaption));
}

void NewFilesSink::begin_section(const Directory& dir, std::int64_t, std::int64_t) {
  section_.clear();
  section_.dir = dir;
  shared_section_ = std::any_of(dir.codes.begin(), dir.codes.end(), [&](const std::string& c) {
    return std::binary_search(shared_codes_.begin(), shared_codes_.end(), c);
  });
}

void NewFilesSink::entry(const ListEntry& e) {
  const std::int32_t date = new_entry_date(e.datekey, first_date_);
  if (date == 0) return;
  section_.add(e, date);
  // An entry of a section without a shared code is in no other section.
  if (shared_section_) {
    shared_.push_back(SharedEntry{EntryPlace::at(e.fms_index, e.offset), e.size});
  } else {
    ++files_;
    bytes_ += e.size;
  }
}

void NewFilesSink::end_section() {
  if (section_.entries.empty()) return;  // a directory without new entries is left out
  wait_behind();
  check_written();
  std::swap(section_, written_);
  pending_ = behind_.push([this] {
    write_new_section(written_, out_);
    written_.clear();
    // The disk starts on what is written while the walk goes on, so the
    // sync at the end waits for less. Only a start: its failures are the
    // sync's to report.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  });
  has_pending_ = true;
}

void NewFilesSink::totals(std::int64_t, std::int64_t) {
  wait_behind();
  // Counted, written and synced while the other outputs finish.
  pending_ = behind_.push([this] {
    NewTotals t = count_once(shared_);
    t.files += files_;
    t.bytes += bytes_;
    if (t.files == 0) out_.write(no_new_files_text(days_));
    out_.write(totals_text(t.files, t.bytes));
    out_.sync();
  });
  has_pending_ = true;
}

void NewFilesSink::finish() {
  wait_behind();
  check_written();
  if (!out_.close()) throw FatalError{file_.write_message(), file_.path(), errno};
}

void NewFilesSink::commit() {
  file_.commit();
}

}  // namespace qx
