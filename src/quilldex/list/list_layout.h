// The text of the master list's framed blocks (banner, directory heading,
// totals) in code page 437, and the copying of the header and footer files.
// The *_text functions are pure and return lines ending in LF; the writer
// stores each LF as CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "quilldex/records.h"
#include "quilldex/run_clock.h"
#include "quilldex/status_panel.h"

namespace qx {

// "Last Updated m/d/yyyy at h:mm" and "am" or "pm"; hours over 12 lose 12,
// and 12 or more is "pm".
std::string updated_text(const ClockTime& t);

// The banner's captions: the master list's, and the new-files list's.
inline constexpr std::string_view kMasterCaption = "Master List of Download Files";
inline constexpr std::string_view kNewFilesCaption = "New Download Files";

// The six lines of the banner box: title centred (an odd blank goes to the
// left), the caption centred (an odd blank goes to the right; the master
// list's stands at column 26), an empty row and the date line one column
// further left than the title rule would put it.
std::string banner_text(std::string_view title, const ClockTime& t,
                        std::string_view caption = kMasterCaption);

// The empty line and the seven lines of a directory's heading box. Numbers,
// a name or a description wider than their fields are written whole and
// push the rest of their line to the right.
std::string dir_heading_text(const Directory& dir, std::int64_t files, std::int64_t bytes);

// The empty line and the four lines of the totals box.
std::string totals_text(std::int64_t files, std::int64_t bytes);

// Shows "Adding <label> file to output...." in the status panel in the
// colours in force, then hands the text file whole to take, a piece at a
// time, by the DOS text rules (CR dropped, 0x1A ends it), as far as it
// reached when it was opened. A file that cannot be opened, or is not a regular file,
// fails with "Unable to open file" and the path; a failed read with "Unable
// to read file".
void append_text_file(std::string_view path, std::string_view label, StatusPanel& status,
                      const std::function<void(std::string_view)>& take);

}  // namespace qx
