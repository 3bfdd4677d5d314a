// The new-files list: a second list, written in the same walk as the
// master list, of the entries dated within the last DAYS days. "Within"
// means on or after today's date less DAYS days by the calendar; an entry
// dated after today counts as new too, as a board's or an uploader's clock
// can be wrong; a date key that is no date is never new. The list has the
// master list's layout: the banner with its title marked as the new files
// of the last DAYS days, then a section per directory that has new entries,
// newest first, and the totals box of the new entries. It is written beside
// the old one and renamed into place like the master list; like the other
// outputs it runs behind the walk (list/outputs_behind.h), so its sections
// are sorted and written on a thread of their own when there is a
// processor to spare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/list/entry_tally.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/list/output_file.h"
#include "quilldex/records.h"
#include "quilldex/run_clock.h"
#include "textfile/text_writer.h"

namespace qx {

// The oldest date that is new, as yyyymmdd: today's date less days days.
std::int32_t first_new_date(const ClockTime& today, int days);

// The date yyyymmdd of an entry's date key (its two-digit year by the
// century pivot) when the entry is new, the date being on or after first
// (a yyyymmdd); 0 when it is older or the key is no date. Older keys are
// told apart by one comparison, before the date is checked.
std::int32_t new_entry_date(std::int32_t datekey, std::int32_t first);

// The banner's title line: the title, then " - new files in the last N
// days" ("1 day" for one). When the two together are wider than the
// banner's 77 columns the title gives way, so the days stay readable.
std::string new_files_title(std::string_view title, int days);

// The line that stands between the banner and the totals box when no entry
// is new, after an empty line.
std::string no_new_files_text(int days);

// A new entry held until its section ends: its name and lines are kept in
// the section's text, at the offset given, the name first.
struct NewEntry {
  EntryPlace place;  // catalogue order, and which entry it is
  std::size_t at = 0;
  std::uint32_t name_len = 0, lines_len = 0;
};

// Where an entry goes in its section, as two numbers compared first: the
// date turned round (newer is smaller) and the name's first 5 bytes, then
// the name's next 8 bytes, both big-endian, a shorter name padded with
// zeros. Only entries of the same date and the same first 13 bytes of name
// need their names and places looked at.
struct NewOrderKey {
  std::uint64_t hi = 0, lo = 0;
  std::uint32_t index = 0;  // in NewSection::entries
};

// The new entries of one directory's section, in the order they came, and
// their order keys.
struct NewSection {
  Directory dir;
  std::vector<NewEntry> entries;
  std::vector<NewOrderKey> order;
  std::vector<NewOrderKey> spare;  // room for the sort
  std::string text;                // the names and lines of the entries
  std::int64_t bytes = 0;

  // date: the entry's date as yyyymmdd, 1980 to 2079 (new_entry_date).
  void add(const ListEntry& e, std::int32_t date);
  void clear();
  std::string_view name(const NewEntry& n) const { return {text.data() + n.at, n.name_len}; }
  std::string_view lines(const NewEntry& n) const {
    return {text.data() + n.at + n.name_len, n.lines_len};
  }
};

// Sorts a section's order newest first (by the keys' first numbers a byte
// at a time, then each run of equal ones by the rest); equal dates by name
// (bytes as unsigned values, a name that begins another first), then in
// catalogue order (file of the chain, then offset).
void order_newest_first(NewSection& s);

// Sorts the section newest first and writes its heading box, with the
// count and bytes of its entries, and their lines. Returns the number of
// entries whose lines it wrote.
std::size_t write_new_section(NewSection& s, TextWriter& out);

// The new-files list as a sink of the list's walk over the directories
// dirs. Constructed before the walk: it then creates its new file beside
// path (DOS paths mapped) and fails with "Unable to open new files list"
// and the path. Writing fails with "Unable to write new files list" and
// the path. Holds one section's new entries at a time, and the places of
// the new entries of directories that share a code, so that an entry
// listed by two directories counts once in the totals. Checks itself:
// every section of the walk must bring the entries its heading counts,
// every directory its section, and every new entry gathered must be
// written under its own section's count; else it fails with the reason
// "entries differ from the totals".
class NewFilesSink final : public ListSink {
 public:
  NewFilesSink(const std::string& path, int days, const DirectoryList& dirs);

  void begin(const ListStart& start) override;
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override;
  void entry(const ListEntry& e) override;
  void end_section() override;
  void totals(std::int64_t files, std::int64_t bytes) override;
  void finish() override;
  void commit() override;

 private:
  int days_;
  OutputFile file_;
  EntryTally seen_;  // every entry of the walk, against its headings
  std::int32_t first_date_ = 0;
  NewSection section_;                  // being gathered
  std::vector<SharedEntry> shared_;     // the new entries of sections that share a code
  std::int64_t files_ = 0, bytes_ = 0;  // the other new entries
  std::int64_t written_entries_ = 0;    // in all sections
};

}  // namespace qx
