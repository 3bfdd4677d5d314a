// The JSON catalogue: the list's directories and entries as one UTF-8 JSON
// document (docs/catalogue.schema.json), written as the list's walk hands
// them over, so memory stays the same however large the catalogue. One
// entry per line, so the file can be read and compared line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quilldex/list/entry_tally.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/list/output_file.h"

namespace qx {

// The name of an order in the document: "name", "name-reversed", "date",
// "date-reversed".
std::string_view json_order_name(SortOrder order);

// The pieces of the document, in the order they are written. first tells
// whether the directory or entry is the first of its list (no comma in
// front of it).
std::string json_catalogue_start(const ListStart& start);
void append_json_directory(std::string& out, const Directory& dir, std::int64_t files,
                           std::int64_t bytes, bool first);
// fms: the path of the entry's FMS file as configured.
void append_json_entry(std::string& out, const ListEntry& e, std::string_view fms, bool first);
// had_entries: whether any entry was written since the directory began.
std::string_view json_directory_end(bool had_entries);
std::string json_catalogue_end(std::int64_t files, std::int64_t bytes, bool had_directories);

class JsonSink : public ListSink {
 public:
  // dirs: the directories the walk will give sections for. Creates the new
  // file beside path: "Unable to open JSON file". Checks itself as the
  // HTML page does (html_page.h): "Unable to write JSON file" and the
  // reason "entries differ from the totals".
  JsonSink(const std::string& path, const DirectoryList& dirs);

  void begin(const ListStart& start) override;
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override;
  void entry(const ListEntry& e) override;
  void end_section() override;
  void totals(std::int64_t files, std::int64_t bytes) override;
  // "Unable to write JSON file" when the document could not be written.
  void finish() override;
  void commit() override;

 private:
  OutputFile file_;
  std::string text_;  // gathered for the file, written out once it has grown
  EntryTally tally_;
  const FmsChain* chain_ = nullptr;
  bool first_dir_ = true;
  bool first_entry_ = true;
};

}  // namespace qx
