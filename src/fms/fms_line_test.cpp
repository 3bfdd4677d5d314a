/*
 * Checks the functions that take an FMS line apart, on literal lines that mostly keep their LF.
 * Tables of cases drive the line kinds and the header words, while the code field and the upload
 * prefix are checked call by call. The functions share no state, so the order of the cases does
 * not matter.
 */
#include "fms/fms_line.h"

#include <gtest/gtest.h>

namespace qx::fms {
namespace {

// The same "\FMS TOP" line is a header only when it stands first, and a "\" line without FMS is a
// comment even there. A leading tab makes an entry, since only a blank marks a continuation.
TEST(FmsLine, KindsByFirstByte) {
  struct Case {
    const char* line;
    bool first;
    LineKind want;
  } cases[] = {
      {"\\FMS TOP\n", true, LineKind::kHeader},
      {"\\FMS TOP\n", false, LineKind::kComment},
      {"\\ comment\n", true, LineKind::kComment},
      {"* comment\n", false, LineKind::kComment},
      {"  more text\n", false, LineKind::kContinuation},
      {"  Uploaded by\n", false, LineKind::kContinuation},
      {"=NEWS.TXT\n", false, LineKind::kNumbered},
      {"GAMES.ZIP\n", false, LineKind::kEntry},
      {"\tTAB\n", false, LineKind::kEntry},
  };
  for (const auto& c : cases) EXPECT_EQ(line_kind(c.line, c.first), c.want) << c.line;
}

TEST(FmsLine, HeaderWords) {
  struct Case {
    const char* line;
    bool top, chained;
    const char* next;
  } cases[] = {
      {"\\FMS CH(C:\\BBS\\FILES2.FMS) TOP              \n", true, true, "C:\\BBS\\FILES2.FMS"},
      {"\\FMS TOP\n", true, false, ""},
      {"\\FMS   TOP   CH(A.FMS)   CH(B.FMS)\n", true, true, "B.FMS"},
      {"\\FMS top ch(A.FMS)\n", false, false, ""},
      {"\\FMS TOPS XTOP\n", false, false, ""},
      {"\\FMS CH()\n", false, true, ""},
      {"\\FMS CH(\n", false, true, ""},
      {"\\FMSTOP\n", true, false, ""},  // words start right after "\FMS"
      {"GAMES.ZIP TOP\n", false, false, ""},
  };
  for (const auto& c : cases) {
    Header h = parse_header(c.line);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(h.top, c.top);
    EXPECT_EQ(h.chained, c.chained);
    EXPECT_EQ(h.next_path, c.next);
  }
}

TEST(FmsLine, CodeFieldAndUploadPrefix) {
  EXPECT_EQ(code_field("GAMES12.ZIP   345  01-15-93 Card games  GAM\n"), "GAM");
  // Position alone decides, so the blank in front of the LF belongs to the field.
  EXPECT_EQ(code_field("X  ab \n"), "ab ");
  EXPECT_EQ(code_field("XYZ"), "XYZ");
  EXPECT_EQ(code_field("XY\n"), "");
  EXPECT_TRUE(is_upload_line("  Uploaded by Sam\n"));
  EXPECT_FALSE(is_upload_line(" Uploaded by Sam\n"));
  EXPECT_FALSE(is_upload_line("  uploaded by Sam\n"));
  EXPECT_FALSE(is_upload_line("  Upload\n"));
}

}  // namespace
}  // namespace qx::fms
