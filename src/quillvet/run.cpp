// The checker's flow: command line, banner, one pass over the file.
#include "quillvet/quillvet.h"

namespace qx::vet {

bool check_pieces(TextReader& reader, std::string_view name, Output& out) {
  std::size_t reference = reader.read_piece().size();
  reader.seek(0);
  bool bad = false;
  // 64 bits: files of more than 32767 lines get their true line numbers.
  std::int64_t line_number = 0;
  bool wide = fms::wide_compares();
  for (;;) {
    // Runs of clean lines are passed over in the buffer; every other line
    // is read as a piece and checked on its own.
    CleanRun clean = clean_run(reader.buffered(), reference, wide);
    line_number += static_cast<std::int64_t>(clean.lines);
    reader.skip(clean.bytes);
    std::string_view piece = reader.read_piece();
    if (piece.empty()) break;
    ++line_number;
    fms::LineFlags flags = fms::check_line(piece, reference);
    if (!flags) continue;
    bad = true;
    write_report(out, line_number, name, piece, flags);
  }
  return bad;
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
  TextReader reader;
  if (!reader.open(name)) {
    write_open_failure(out, name);
    return kUsageOrOpen;
  }
  if (check_pieces(reader, name, out)) return kLineErrors;
  write_okay(out, name);
  return kClean;
}

}  // namespace qx::vet
