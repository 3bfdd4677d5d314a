// The status panel of a run: the one place that knows where each phase's
// report stands in the panel's six rows of 74 columns and in which colours.
// Phases say what happened (a file being read, the totals so far, the
// section being written); the panel draws it on the screen it was given.
// Once drawn, its interior is the current window; fatal_error relies on
// that to put a failure's message there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/conwin.h"
#include "screen/panel.h"

namespace qx {

class Screen;

class StatusPanel {
 public:
  StatusPanel(Screen& screen, const Panel& panel) : screen_(screen), panel_(panel) {}

  // Draws the panel; its interior becomes the current window.
  void draw();

  // Setup: "Reading directory file: " and the path.
  void reading_directory_file(std::string_view path);

  // Scan: the temporary file being created; the flush of the buckets and
  // the file being appended to; the FMS file being read; the two totals
  // with their labels.
  void creating_tempfile(std::string_view name);
  void appending_to_tempfiles();
  void appending_to(std::string_view name);
  void reading_fms_file(std::string_view path);
  void scan_totals_labels();
  void scan_totals(std::int64_t files, std::int64_t bytes);

  // List: "Adding <label> file to output...." in the colours in force; the
  // percentage scale and the section labels; a section's name, file count
  // and bytes; the progress bar (written when it grew); the first row
  // blanked; the footer's colours once the sections are done; the erasing
  // of the temporary files.
  void adding_file(std::string_view label);
  void list_labels();
  void section(std::string_view name);
  void section_files(std::int64_t files);
  void section_bytes(std::int64_t bytes);
  void progress(const std::string& bar, bool grew);
  void clear_line();
  void sections_done();
  void erasing();

  // Archiver step: runs the command with its console output in the
  // interior, for at most time_limit_ms, program (if any) in place of its
  // first word.
  WindowRun run_in_window(std::string_view command, long long time_limit_ms,
                          std::string_view program = {});

 private:
  void write_at(int col, int row, std::string_view text);
  void put_total(int row, std::string_view label, std::int64_t v);

  Screen& screen_;
  Panel panel_;
};

}  // namespace qx
