// The JSON catalogue's text and its sink.
#include "quilldex/web/json_catalogue.h"

#include <optional>

#include "fms/entry_date.h"
#include "quilldex/fatal_error.h"
#include "quilldex/web/web_text.h"

namespace qx {

// Builds the JSON document piece by piece, with the punctuation that joins the pieces. The free
// functions append text to a string and leave arrays open for the next piece to close; JsonSink
// calls them in walk order, gathers the result in text_ and passes it on to its OutputFile. Two
// flags, first_dir_ and first_entry_, decide where commas and line breaks go, and the tally
// compares the entries with the announced counts. finish must come after totals, since it writes
// out what is still gathered, and commit comes last.
std::string_view json_order_name(SortOrder order) {
  switch (order) {
    case SortOrder::kName:
      return "name";
    case SortOrder::kNameRev:
      return "name-reversed";
    case SortOrder::kDate:
      return "date";
    case SortOrder::kDateRev:
      return "date-reversed";
  }
  // Reached only by a value outside the four orders.
  return "name";
}

std::string json_catalogue_start(const ListStart& start) {
  std::string out = "{\n  \"format\": 1,\n  \"title\": ";
  append_json_string(out, start.title);
  out += ",\n  \"made\": \"";
  out += start.clock.iso8601;  // digits, signs and letters only
  out += "\",\n  \"order\": \"";
  out += json_order_name(start.order);
  out += "\",\n  \"directories\": [";
  return out;
}

// The entries array is left open with no line break after the bracket, so that a directory without
// entries closes as [].
void append_json_directory(std::string& out, const Directory& dir, std::int64_t files,
                           std::int64_t bytes, bool first) {
  out += first ? "\n    {\n      \"name\": " : ",\n    {\n      \"name\": ";
  append_json_string(out, dir.name);
  out += ",\n      \"description\": ";
  append_json_string(out, dir.desc);
  out += ",\n      \"codes\": [";
  for (std::size_t i = 0; i < dir.codes.size(); ++i) {
    if (i) out += ", ";
    append_json_string(out, dir.codes[i]);
  }
  out += "],\n      \"files\": ";
  append_decimal(out, files);
  out += ",\n      \"bytes\": ";
  append_decimal(out, bytes);
  out += ",\n      \"entries\": [";
}

void append_json_entry(std::string& out, const ListEntry& e, std::string_view fms, bool first) {
  const EntryFields f = entry_fields(e.lines);
  out += first ? "\n        {\"name\": " : ",\n        {\"name\": ";
  append_json_string(out, e.name);
  out += ", \"size\": ";
  append_decimal(out, e.size);
  out += ", \"date\": ";
  append_json_string(out, f.date);
  // The date text is written as it stands, while iso_date appears only when the key is a real day:
  // 930214 gives 1993-02-14, 931345 gives no such member.
  if (std::optional<CivilDate> d = date_of_key(e.datekey)) {
    out += ", \"iso_date\": \"";
    out += iso_date(*d);
    out += '"';
  }
  if (f.numbered) {
    out += ", \"number\": ";
    append_decimal(out, f.number);
  }
  out += ", \"description\": [";
  // Written even when empty, so the description array holds at least one string.
  append_json_string(out, f.description);
  std::string_view more = f.more, line;
  while (next_more_line(more, line)) {
    out += ", ";
    append_json_string(out, line);
  }
  out += "], \"fms\": ";
  append_json_string(out, fms);
  out += '}';
}

std::string_view json_directory_end(bool had_entries) {
  return had_entries ? "\n      ]\n    }" : "]\n    }";
}

std::string json_catalogue_end(std::int64_t files, std::int64_t bytes, bool had_directories) {
  std::string out = had_directories ? "\n  ],\n" : "],\n";
  out += "  \"totals\": {\"files\": ";
  append_decimal(out, files);
  out += ", \"bytes\": ";
  append_decimal(out, bytes);
  out += "}\n}\n";
  return out;
}

namespace {

constexpr std::size_t kWriteBackEvery = 1024 * 1024;

}  // namespace

JsonSink::JsonSink(const std::string& path, const DirectoryList& dirs)
    : file_(path, "JSON file", kWriteBackEvery), tally_(dirs) {}

void JsonSink::begin(const ListStart& start) {
  // Only the address is kept and entry() reads through it, so the chain must stay alive and in
  // place until the last entry.
  chain_ = &start.chain;
  text_ = json_catalogue_start(start);
}

void JsonSink::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  tally_.begin_section(dir, files, bytes);
  append_json_directory(text_, dir, files, bytes, first_dir_);
  first_dir_ = false;
  first_entry_ = true;
  file_.put_raw(text_);
}

void JsonSink::entry(const ListEntry& e) {
  tally_.entry(e);
  std::string_view fms;
  // An index past the chain, or an entry before begin, gives an empty path instead of a read out
  // of bounds.
  if (chain_ && e.fms_index < chain_->size()) fms = (*chain_)[e.fms_index].path;
  append_json_entry(text_, e, fms, first_entry_);
  first_entry_ = false;
  file_.put_raw(text_);
}

void JsonSink::end_section() {
  if (!tally_.end_section()) file_.fail_write(kEntriesDiffer);
  // Stays in text_ until the next section or finish hands it to the file.
  text_ += json_directory_end(!first_entry_);
}

void JsonSink::totals(std::int64_t files, std::int64_t bytes) {
  if (!tally_.totals(files, bytes)) file_.fail_write(kEntriesDiffer);
  text_ += json_catalogue_end(files, bytes, !first_dir_);
}

void JsonSink::finish() {
  // The closing brackets and the totals are still in text_ here, so they must be written before
  // the file is finished.
  file_.write_raw(text_);
  text_.clear();
  file_.finish();
}

void JsonSink::commit() {
  file_.commit();
}

}  // namespace qx
