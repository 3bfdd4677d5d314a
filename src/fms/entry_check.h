// The column check of one FMS line piece: its length against the file's
// first piece, and for entry lines the separator blanks and the name, size
// and date fields at their fixed offsets. A pure function over the bytes, so
// the checker's rules can be tested on single lines.
#pragma once

#include <cstddef>
#include <string_view>

#include "fms/fms_line.h"

namespace qx::fms {

// The entry checks look at offsets 0-31 only.
inline constexpr std::size_t kExaminedWidth = 32;

// Offsets that must hold a blank in an entry line: the gap between the size
// and the date fields, and the one in front of the description. (Offset 13,
// between name and size, is not examined.)
inline constexpr std::size_t kSeparatorOffsets[] = {21, 22, 31};
// The hyphens of the mm-dd-yy date field.
inline constexpr std::size_t kDateHyphenOffsets[] = {kDateOffset + 2, kDateOffset + 5};
// Longest base name, and the one more allowed after a leading "=".
inline constexpr std::size_t kBaseNameMax = 8;
inline constexpr std::size_t kExtensionMax = 3;
// Blanks that may lead the size field: one digit at least must follow.
inline constexpr std::size_t kSizeBlanksMax = kSizeWidth - 1;

// What is wrong with one line: a set of these bits, in the order of the
// checker's messages.
using LineFlags = unsigned;
inline constexpr LineFlags kLengthFlag = 1;       // length differs from the reference
inline constexpr LineFlags kNameFlag = 2;         // base name or extension too long
inline constexpr LineFlags kSizeFlag = 4;         // size field not right-aligned decimal digits
inline constexpr LineFlags kDateFlag = 8;         // date field not dd-dd-dd
inline constexpr LineFlags kExtraneousFlag = 16;  // non-blank separator, or more in the name field

// Checks one piece as the text reader delivers it (LF kept when present)
// against the length of the file's first piece. Header, comment and
// continuation lines (first byte "\", "*" or blank) get the length check
// only. Never reads past the piece.
LineFlags check_line(std::string_view piece, std::size_t reference_length);

// True when the processor has 256-bit byte compares (x86-64 with AVX2),
// which the checks of many lines at once below can use.
bool wide_compares();

// How many of `count` lines in a row, the first at p and each next one
// `stride` bytes on, check_line passes when each is taken as a piece of the
// reference length, and that length is more than 32 (so that the line end
// lies past the examined offsets). With wide, 256-bit compares are used
// (only when wide_compares()).
std::size_t count_passing(const char* p, std::size_t stride, std::size_t count, bool wide);

}  // namespace qx::fms
