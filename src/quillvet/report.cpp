// The checker's messages.
#include <charconv>

#include "quillvet/quillvet.h"
#include "textfile/dos_path.h"

namespace qx::vet {

void write_usage(Output& err) {
  err.put(kUsage);
}

void write_banner(Output& out) {
  out.put(kBanner);
}

void write_open_failure(Output& out, std::string_view name) {
  out.put("Unable to open FMS file: ");
  out.put(name);
  out.put("\n");
}

void write_report(Output& out, std::int64_t line_number, std::string_view name,
                  std::string_view piece, fms::LineFlags flags) {
  char number[24];
  auto end = std::to_chars(number, number + sizeof number, line_number).ptr;
  out.put("ERROR in line #");
  out.put(std::string_view(number, static_cast<std::size_t>(end - number)));
  out.put(" of ");
  out.put(name);
  out.put(":\n");
  if (flags & fms::kLengthFlag) out.put("    error in line length\n");
  if (flags & fms::kNameFlag) out.put("    error in filename format\n");
  if (flags & fms::kSizeFlag) out.put("    error in filesize format\n");
  if (flags & fms::kDateFlag) out.put("    error in date format\n");
  if (flags & fms::kExtraneousFlag) out.put("    extraneous characters in line\n");
  out.put(piece);
  out.put("\n");
}

void write_okay(Output& out, std::string_view name) {
  out.put("file ");
  out.put(upper_ascii(name));
  out.put(" checks okay.\n");
}

}  // namespace qx::vet
