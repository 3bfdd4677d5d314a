// The master list as one output of the list's walk: the CP437 text file of
// framed blocks and catalogue lines, written beside the old list and put in
// its place at commit (output_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quilldex/list/line_queue.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/list/output_file.h"
#include "quilldex/status_panel.h"

namespace qx {

class MasterListSink : public ListSink {
 public:
  // Creates the new list beside listfile: fails with "Unable to open output
  // file" and the path. line_budget: bytes of output lines held before they
  // are written out; a flush after an entry line blanks the status panel's
  // first row (the scale).
  MasterListSink(const std::string& listfile, StatusPanel& status,
                 std::size_t line_budget = kDefaultLineBudget);

  void begin(const ListStart& start) override;
  void header_text(std::string_view text) override;
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override;
  void entry(const ListEntry& e) override;
  // Writes out the section's lines; fails with "Unable to write output
  // file" when a write to the list has failed, or with the reason "entries
  // differ from the totals" when the entries written are not as many as
  // its heading shows.
  void end_section() override;
  void footer_text(std::string_view text) override;
  void totals(std::int64_t files, std::int64_t bytes) override;
  void finish() override;
  void commit() override;

 private:
  OutputFile list_;
  LineQueue lines_;
  std::int64_t files_ = 0;    // the section's count, as its heading shows it
  std::int64_t written_ = 0;  // its entries written
};

}  // namespace qx
