// The checker's messages.
#include <charconv>

#include "fms/utf8_text.h"
#include "quillvet/quillvet.h"
#include "textfile/dos_path.h"

namespace qx::vet {

void write_usage(Output& err) {
  err.put(kUsage);
}

void write_banner(Output& out) {
  out.put(kBanner);
}

namespace {

void put_number(Output& out, std::int64_t n) {
  // An int64_t takes at most 20 characters, sign included, so to_chars always fits in 24. It
  // writes no terminating zero, hence the length from the end pointer.
  char number[24];
  auto end = std::to_chars(number, number + sizeof number, n).ptr;
  out.put(std::string_view(number, static_cast<std::size_t>(end - number)));
}

// The failure on out as the checker's message, and its cause on err.
void write_failure(Output& out, Output& err, std::string_view message, std::string_view name,
                   std::string_view reason) {
  out.put(message);
  out.put(name);
  out.put("\n");
  out.flush();  // the message before its cause on a terminal
  err.put("quillvet: ");
  err.put(name);
  err.put(": ");
  err.put(reason);
  err.put("\n");
  err.flush();
}

}  // namespace

void write_open_failure(Output& out, Output& err, std::string_view name, std::string_view reason) {
  write_failure(out, err, "Unable to open FMS file: ", name, reason);
}

void write_read_failure(Output& out, Output& err, std::string_view name, std::string_view reason) {
  write_failure(out, err, "Unable to read FMS file: ", name, reason);
}

// Nothing is flushed here, so a report waits in out until the buffer fills, flush() is called or
// out goes away.
void write_report(Output& out, std::int64_t line_number, std::string_view name,
                  std::string_view piece, fms::LineFlags flags, std::size_t reference,
                  bool reference_has_lf) {
  out.put("ERROR in line #");
  put_number(out, line_number);
  out.put(" of ");
  out.put(name);
  out.put(":\n");
  if (flags & kMarkFlag) out.put("    byte-order mark at start of file\n");
  if (flags & fms::kLengthFlag) {
    // In characters, the line end not counted, as an editor shows them.
    const bool lf = !piece.empty() && piece.back() == '\n';
    out.put("    error in line length: found ");
    put_number(out, static_cast<std::int64_t>(piece.size() - lf));
    out.put(lf ? " characters, expected " : " characters and no line end, expected ");
    // The reference counts the first piece's LF if it had one: 57 gives 56, while 160 without an
    // LF stays 160. The test against zero keeps the unsigned subtraction from wrapping.
    put_number(out, static_cast<std::int64_t>(reference - (reference_has_lf && reference > 0)));
    // UTF-8 text makes a line longer than it looks on a UTF-8 terminal.
    const fms::Utf8Text utf8 = fms::find_utf8_text(piece);
    // The hint is part of the length message, so UTF-8 text in a line of the right length goes
    // unmentioned.
    if (utf8.chars > 0) {
      out.put(" (UTF-8 text, ");
      out.put(fms::utf8_text_words(utf8));
      out.put(": save the file in code page 437)");
    }
    out.put("\n");
  }
  if (flags & fms::kNameFlag) out.put("    error in filename format\n");
  if (flags & fms::kSizeFlag) out.put("    error in filesize format\n");
  if (flags & fms::kDateFlag) out.put("    error in date format\n");
  if (flags & fms::kExtraneousFlag) out.put("    extraneous characters in line\n");
  // The piece keeps its own LF, so with the one added next "A.B.C x\n" is followed by an empty
  // line, while "LAST" just gets its line ended.
  out.put(piece);
  out.put("\n");
}

void write_okay(Output& out, std::string_view name) {
  out.put("file ");
  // put appends a copy, so the upper-cased text need only last for this call.
  out.put(upper_ascii(name));
  out.put(" checks okay.\n");
}

}  // namespace qx::vet
