// Where and how each phase's report is drawn in the status panel.
#include "quilldex/status_panel.h"

#include <algorithm>
#include <charconv>

#include "console/conwin.h"
#include "screen/screen.h"

namespace qx {
namespace {

// Every label of a phase's progress starts at this column.
constexpr int kLabelCol = 16;
constexpr int kFileRow = 3;  // the row of the file being worked on

// The scan's totals: labels and numbers on the two bottom rows.
constexpr int kTotalsLabelCol = 50;
constexpr int kTotalsCol = 63;
constexpr int kFilesRow = 5;
constexpr int kBytesRow = 6;
constexpr std::string_view kFilesLabel = "Total files:";
constexpr std::string_view kBytesLabel = "Total bytes:";
constexpr int kAppendNameCol = 39;  // behind "Appending to tempfile: "

// The list: scale and bar on the top rows, the section below them.
constexpr int kScaleCol = 12;
constexpr int kScaleRow = 1;
constexpr int kBarRow = 2;
constexpr int kSectionLabelCol = 5;
constexpr int kSectionRow = 4;
constexpr int kSectionNameCol = 38;
constexpr int kSectionCountCol = 27;
constexpr int kAddingRow = 2;
constexpr int kErasingCol = 20;

std::string with_blanks(std::int64_t v, int n) {
  return std::to_string(v) + std::string(static_cast<std::size_t>(n), ' ');
}

}  // namespace

void StatusPanel::draw() {
  draw_panel(screen_, panel_);
}

void StatusPanel::write_at(int col, int row, std::string_view text) {
  screen_.goto_xy(col, row);
  screen_.put_text(text);
}

void StatusPanel::reading_directory_file(std::string_view path) {
  show_field(screen_, panel_, kLabelCol, kFileRow, "Reading directory file: ", path);
}

void StatusPanel::creating_tempfile(std::string_view name) {
  show_field(screen_, panel_, kLabelCol, kFileRow, "Creating temporary file: ", name);
}

void StatusPanel::appending_to_tempfiles() {
  show_field(screen_, panel_, kLabelCol, kFileRow, "Appending to tempfile: ", "");
}

void StatusPanel::appending_to(std::string_view name) {
  show_field(screen_, panel_, kAppendNameCol, kFileRow, "", name);
}

void StatusPanel::reading_fms_file(std::string_view path) {
  show_field(screen_, panel_, kLabelCol, kFileRow, "Reading FMS file: ", path);
}

void StatusPanel::scan_totals_labels() {
  screen_.set_attr(normal_attr(panel_));
  write_at(kTotalsLabelCol, kFilesRow, kFilesLabel);
  write_at(kTotalsLabelCol, kBytesRow, kBytesLabel);
}

// A total on its row. Writing into the window's last column would wrap and
// scroll the whole panel, so a value that would reach it moves left, its
// label with it, until it ends in the column before the last: both show
// whole. A value that fits stands at the usual column.
void StatusPanel::put_total(int row, std::string_view label, std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  auto len = static_cast<int>(res.ptr - buf);
  int width = screen_.win_right() - screen_.win_left() + 1;
  int shift = std::clamp(kTotalsCol + len - width, 0, kTotalsLabelCol - 1);
  if (shift > 0) {
    screen_.set_attr(normal_attr(panel_));
    std::string text(label);
    text.resize(static_cast<std::size_t>(kTotalsCol - kTotalsLabelCol), ' ');
    write_at(kTotalsLabelCol - shift, row, text);
  }
  screen_.set_attr(hifg_on_bg(panel_));
  write_at(kTotalsCol - shift, row, std::string_view(buf, static_cast<std::size_t>(len)));
}

void StatusPanel::scan_totals(std::int64_t files, std::int64_t bytes) {
  put_total(kFilesRow, kFilesLabel, files);
  put_total(kBytesRow, kBytesLabel, bytes);
  screen_.set_attr(normal_attr(panel_));
}

void StatusPanel::adding_file(std::string_view label) {
  screen_.goto_xy(kLabelCol, kAddingRow);
  screen_.put_text("Adding ");
  screen_.put_text(label);
  screen_.put_text(" file to output....");
  screen_.clear_eol();
}

void StatusPanel::list_labels() {
  screen_.set_attr(normal_attr(panel_));
  write_at(kScaleCol, kScaleRow, "0   .    .    .    .    50   .    .    .    .   100");
  screen_.goto_xy(1, kFileRow);
  screen_.clear_eol();
  write_at(kSectionLabelCol, kSectionRow, "Processing output for directory:");
  write_at(kSectionLabelCol, kFilesRow, "files this directory:");
  write_at(kSectionLabelCol, kBytesRow, "bytes this directory:");
}

void StatusPanel::section(std::string_view name) {
  screen_.set_attr(highlight_attr(panel_));
  write_at(kSectionNameCol, kSectionRow, name);
  screen_.set_attr(hifg_on_bg(panel_));
  screen_.clear_eol();
}

void StatusPanel::section_files(std::int64_t files) {
  write_at(kSectionCountCol, kFilesRow, with_blanks(files, 5));
}

void StatusPanel::section_bytes(std::int64_t bytes) {
  write_at(kSectionCountCol, kBytesRow, with_blanks(bytes, 6));
}

void StatusPanel::progress(const std::string& bar, bool grew) {
  screen_.set_attr(normal_attr(panel_));
  if (grew) write_at(kScaleCol, kBarRow, bar);
}

void StatusPanel::clear_line() {
  clear_status_line(screen_, panel_);
}

void StatusPanel::sections_done() {
  clear_line();
  screen_.set_attr(hifg_on_bg(panel_));
}

void StatusPanel::erasing() {
  screen_.clear_window();
  write_at(kErasingCol, kFileRow, "Erasing Temp Files.....");
}

WindowRun StatusPanel::run_in_window(std::string_view command, long long time_limit_ms,
                                     std::string_view program) {
  return qx::run_in_window(screen_, panel_.left + 1, panel_.top + 1, panel_.right - 1,
                           panel_.bottom - 1, normal_attr(panel_), command, time_limit_ms, program);
}

}  // namespace qx
