// The FMS checker: reads one FMS file piece by piece, checks each piece's
// columns (fms/entry_check.h) and reports the bad ones on standard output.
// The flow and the report texts work on an Output, which either collects
// the text in memory (tests) or passes it to a stdio stream in large blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fms/entry_check.h"
#include "textfile/text_reader.h"

namespace qx::vet {

// Exit statuses.
inline constexpr int kClean = 0;
inline constexpr int kUsageOrOpen = 1;   // also a read of the file that failed
inline constexpr int kLineErrors = 255;  // the error marker -1 in 8 bits

// A byte-order mark in front of the first line: reported with the line's
// other flags (fms/entry_check.h), which judge the line without it.
inline constexpr fms::LineFlags kMarkFlag = 1u << 8;

// Text gathered in one buffer. With a stream, the buffer is written out with
// one fwrite whenever it is full and on flush(); without one, everything
// stays in text().
class Output {
 public:
  static constexpr std::size_t kDefaultCapacity = 1 << 20;
  explicit Output(std::FILE* stream = nullptr, std::size_t capacity = kDefaultCapacity);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(std::string_view s) {
    if (stream_ && buf_.size() + s.size() > capacity_) flush();
    buf_.append(s);
  }
  // Writes the buffer to the stream (and fflushes it). False once a write
  // has failed.
  bool flush();
  const std::string& text() const { return buf_; }

 private:
  std::FILE* stream_;
  std::size_t capacity_;
  std::string buf_;
  bool failed_ = false;
};

// The fixed texts.
inline constexpr std::string_view kUsage =
    "\nInvalid command line\n\n"
    "Usage: QUILLVET <FMS filename>\n";
inline constexpr std::string_view kBanner = "QUILLVET version 1.10\n\n";
inline constexpr std::string_view kVersion = "quillvet 1.10\n";
inline constexpr std::string_view kHelp =
    "Usage: quillvet FMS-FILE\n"
    "Checks the fixed-column layout of an FMS catalogue file and reports every\n"
    "line that is wrong, with its line number and the kinds of error.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  QUILLDEX_DRIVE_<L>  the directory that stands for DOS drive L: in the\n"
    "                      path, e.g. QUILLDEX_DRIVE_C=/srv/dosboard\n"
    "\n"
    "Exit status: 0 when every line is right, 255 when some line is wrong, 1\n"
    "when the command line is wrong or the file cannot be opened or read.\n"
    "See quillvet(1).\n";

void write_usage(Output& err);
void write_banner(Output& out);
// "Unable to open FMS file: NAME" on out, and on err the name and why
// (reason: the system's text, or the words of open_failure_reason).
void write_open_failure(Output& out, Output& err, std::string_view name, std::string_view reason);
// "Unable to read FMS file: NAME" on out, the name and why on err.
void write_read_failure(Output& out, Output& err, std::string_view name, std::string_view reason);
// The report of one bad piece: heading with the line number and the name as
// typed, one message per raised flag in fixed order (the line length with
// the characters found and those of the first line, reference being the
// first piece's length, and the first UTF-8 character when the piece holds
// UTF-8 text), then the piece and a line end.
void write_report(Output& out, std::int64_t line_number, std::string_view name,
                  std::string_view piece, fms::LineFlags flags, std::size_t reference,
                  bool reference_has_lf = true);
// "file NAME checks okay." with a-z of the name upper-cased.
void write_okay(Output& out, std::string_view name);

// Whole lines at the start of raw file bytes that need no report: `lines`
// lines taking `bytes` bytes.
struct CleanRun {
  std::size_t lines = 0;
  std::size_t bytes = 0;
};
// A run of lines from the start of raw (a reader's buffered bytes) that the
// piece-by-piece check would pass, each one piece of the reference length:
// lines of reference - 1 characters, each ending in LF or each in CR LF, with
// no other LF, CR or 0x1A and nothing wrong in their columns. It may stop
// short of the last such line; a reference of 32 or less (the line end
// among the examined offsets) gives no run. With wide, 256-bit compares are used
// (only when fms::wide_compares()).
CleanRun clean_run(std::string_view raw, std::size_t reference, bool wide);

// Checks every piece of an open reader from its start: the first piece gives
// the reference length, then every piece from the start is examined and each
// bad one reported; a byte-order mark is reported with line 1. A read that
// fails ends the check there: the piece it cut short is not judged.
struct CheckResult {
  bool bad = false;  // some piece had an error
  int error = 0;     // errno of a read that failed, 0 when the whole file was read
};
CheckResult check_pieces(TextReader& reader, std::string_view name, Output& out);

// The whole program: args are the command-line arguments after the program
// name. --help or --version as the only argument prints that text on out
// and returns 0; any other single argument is the FMS file. Returns the
// exit status.
int run(int argc, const char* const* args, Output& out, Output& err);

}  // namespace qx::vet
