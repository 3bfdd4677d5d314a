// The new-files list: a second list, written in the same walk as the
// master list, of the entries dated within the last DAYS days. "Within"
// means on or after today's date less DAYS days by the calendar; an entry
// dated after today counts as new too, as a board's or an uploader's clock
// can be wrong; a date key that is no date is never new. The list has the
// master list's layout: the banner with its title marked as the new files
// of the last DAYS days, then a section per directory that has new entries,
// newest first, and the totals box of the new entries. It is written beside
// the old one and renamed into place like the master list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quilldex/list/list_replacement.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/records.h"
#include "quilldex/run_clock.h"
#include "textfile/text_writer.h"

namespace qx {

// The day number (days since 1970-01-01) of the oldest date that is new:
// today's date less days days.
std::int64_t first_new_day(const ClockTime& today, int days);

// The day number of an entry's date key, or none when the key is no date
// (and the entry never new). An entry is new when its day is on or after
// first_new_day.
std::optional<std::int64_t> entry_day(std::int32_t datekey);

// The banner's title line: the title, then " - new files in the last N
// days" ("1 day" for one). When the two together are wider than the
// banner's 77 columns the title gives way, so the days stay readable.
std::string new_files_title(std::string_view title, int days);

// The line that stands between the banner and the totals box when no entry
// is new, after an empty line.
std::string no_new_files_text(int days);

// A new entry held until its section ends. Its name and lines are kept in
// the section's text, at the offsets given.
struct NewEntry {
  std::int64_t day = 0;     // of its date
  std::uint64_t place = 0;  // file index and offset: catalogue order, and which entry it is
  std::int32_t size = 0;
  std::size_t name_at = 0, name_len = 0;
  std::size_t lines_at = 0, lines_len = 0;
};

// The new entries of one directory's section, in the order they came.
struct NewSection {
  std::vector<NewEntry> entries;
  std::string text;  // the names and lines of the entries
  std::int64_t bytes = 0;

  void add(const ListEntry& e, std::int64_t day);
  void clear();
  std::string_view name(const NewEntry& n) const { return {text.data() + n.name_at, n.name_len}; }
  std::string_view lines(const NewEntry& n) const {
    return {text.data() + n.lines_at, n.lines_len};
  }
};

// The place key of an entry: its file's index in the chain, then its offset.
std::uint64_t entry_place(std::size_t fms_index, std::int64_t offset);

// Sorts a section newest first; equal dates by name (bytes as unsigned
// values), then in catalogue order (file of the chain, then offset).
void order_newest_first(NewSection& s);

// The new-files list as a sink of the list's walk. Constructed before the
// walk: it then creates its new file beside path (DOS paths mapped) and
// fails with "Unable to open new files list" and the path. Writing fails
// with "Unable to write new files list" and the path. Holds at most one
// section's new entries, and the places of the new entries seen, so that
// an entry listed by two directories counts once in the totals.
class NewFilesSink final : public ListSink {
 public:
  NewFilesSink(const std::string& path, int days);

  void begin(const ListStart& start) override;
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override;
  void entry(const ListEntry& e) override;
  void end_section() override;
  void totals(std::int64_t files, std::int64_t bytes) override;
  void finish() override;
  void commit() override;

 private:
  void check_written();

  int days_;
  ListReplacement file_;
  TextWriter out_;
  std::int64_t first_day_ = 0;
  Directory dir_;
  NewSection section_;
  std::unordered_set<std::uint64_t> counted_;  // places of the new entries so far
  std::int64_t files_ = 0, bytes_ = 0;         // of the new entries, each counted once
};

}  // namespace qx
