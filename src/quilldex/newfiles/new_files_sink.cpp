// The new-files list written from the list's walk, a section at a time:
// its new entries gathered, then sorted and written when the section ends.
#include <utility>

#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/newfiles/new_files.h"

namespace qx {

NewFilesSink::NewFilesSink(const std::string& path, int days, const DirectoryList& dirs)
    : days_(days), file_(path, "new files list"), seen_(dirs) {}

void NewFilesSink::begin(const ListStart& start) {
  first_date_ = first_new_date(start.clock.local, days_);
  file_.write(
      banner_text(new_files_title(start.title, days_), start.clock.local, kNewFilesCaption));
}

void NewFilesSink::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  seen_.begin_section(dir, files, bytes);
  section_.clear();
  section_.dir = dir;
}

void NewFilesSink::entry(const ListEntry& e) {
  seen_.entry(e);
  const std::int32_t date = new_entry_date(e.datekey, first_date_);
  if (date == 0) return;
  section_.add(e, date);
  // An entry of a section without a shared code is in no other section.
  if (seen_.shared_section()) {
    shared_.push_back(SharedEntry{EntryPlace::at(e.fms_index, e.offset), e.size});
  } else {
    ++files_;
    bytes_ += e.size;
  }
}

void NewFilesSink::end_section() {
  if (!seen_.end_section()) file_.fail_write(kEntriesDiffer);
  if (section_.entries.empty()) return;  // a directory without new entries is left out
  file_.check();
  const std::size_t n = write_new_section(section_, file_.writer());
  if (n != section_.entries.size()) file_.fail_write(kEntriesDiffer);
  written_entries_ += static_cast<std::int64_t>(n);
  section_.clear();
  // The disk starts on what is written while the walk goes on, so the
  // sync at the end waits for less.
  file_.start_write_back();
}

void NewFilesSink::totals(std::int64_t files, std::int64_t bytes) {
  // Every new entry gathered is one of those the totals count.
  if (!seen_.totals(files, bytes) ||
      written_entries_ != files_ + static_cast<std::int64_t>(shared_.size()))
    file_.fail_write(kEntriesDiffer);
  EntryTotals t = count_once(shared_);
  t.files += files_;
  t.bytes += bytes_;
  if (t.files == 0) file_.write(no_new_files_text(days_));
  file_.write(totals_text(t.files, t.bytes));
}

void NewFilesSink::finish() {
  file_.finish();
}

void NewFilesSink::commit() {
  file_.commit();
}

}  // namespace qx
