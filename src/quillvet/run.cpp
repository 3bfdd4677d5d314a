// The checker's flow: command line, banner, one pass over the file.
#include <cerrno>
#include <cstring>

#include "quillvet/quillvet.h"
#include "textfile/read_helpers.h"

namespace qx::vet {

CheckResult check_pieces(TextReader& reader, std::string_view name, Output& out) {
  CheckResult result;
  std::string_view first = reader.read_piece();
  const std::size_t reference = first.size();
  const bool reference_has_lf = !first.empty() && first.back() == '\n';
  if (reader.error() != 0) {
    result.error = reader.error();
    return result;
  }
  // Line 1 of a file with a mark is always taken on its own, so that the
  // mark is reported with it.
  bool mark = reader.skipped_mark();
  reader.seek(0);
  // 64 bits: files of more than 32767 lines get their true line numbers.
  std::int64_t line_number = 0;
  bool wide = fms::wide_compares();
  for (;;) {
    // Runs of clean lines are passed over in the buffer; every other line
    // is read as a piece and checked on its own.
    if (!mark) {
      CleanRun clean = clean_run(reader.buffered(), reference, wide);
      line_number += static_cast<std::int64_t>(clean.lines);
      reader.skip(clean.bytes);
    }
    std::string_view piece = reader.read_piece();
    if (reader.error() != 0) {
      result.error = reader.error();
      break;
    }
    if (piece.empty()) break;
    ++line_number;
    fms::LineFlags flags = fms::check_line(piece, reference);
    if (mark) flags |= kMarkFlag;
    mark = false;
    if (!flags) continue;
    result.bad = true;
    write_report(out, line_number, name, piece, flags, reference, reference_has_lf);
  }
  return result;
}

int run(int argc, const char* const* args, Output& out, Output& err) {
  if (argc != 1) {
    write_usage(err);
    return kUsageOrOpen;
  }
  // The name is kept whole, however long, and printed as typed.
  std::string_view name = args[0];
  if (name == "--help" || name == "--version") {
    out.put(name == "--help" ? kHelp : kVersion);
    return kClean;
  }
  write_banner(out);
  // Only a regular file, opened without waiting: a FIFO or a device in its
  // place is refused at once instead of blocking or never ending.
  TextReader reader;
  if (!reader.open(name, FileKind::kRegular)) {
    int err_no = errno;
    write_open_failure(out, err, name, open_failure_reason(name, err_no));
    return kUsageOrOpen;
  }
  CheckResult result = check_pieces(reader, name, out);
  if (result.error != 0) {
    write_read_failure(out, err, name, std::strerror(result.error));
    return kUsageOrOpen;
  }
  if (result.bad) return kLineErrors;
  write_okay(out, name);
  return kClean;
}

}  // namespace qx::vet
