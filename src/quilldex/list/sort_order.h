// The four orders of a directory section: by file name or by date key, each
// normal or reversed, and the choice between them from the configuration.
// A section is sorted by keys made from its records (section_prep.h), in
// the order these define.
#pragma once

#include "quilldex/records.h"

namespace qx {

// Each returns a negative number when a goes first, a positive one when b
// goes first, 0 when they compare equal.
//
// Names compare byte by byte as unsigned values, case-sensitive; a name that
// begins another sorts before it. The result is the difference of the first
// differing bytes.
int cmp_name(const FileRecord& a, const FileRecord& b);
int cmp_name_rev(const FileRecord& a, const FileRecord& b);
// Date keys compare as signed numbers, oldest first; equal keys by cmp_name.
int cmp_date(const FileRecord& a, const FileRecord& b);
// Newest first; equal keys by cmp_name_rev: the exact reverse of cmp_date.
int cmp_date_rev(const FileRecord& a, const FileRecord& b);

using RecordOrder = int (*)(const FileRecord&, const FileRecord&);

// The four orders of a section, by name.
enum class SortOrder { kName, kNameRev, kDate, kDateRev };

// sorttype "A" (or "a") sorts by name, anything else by date; revsort "N"
// (or "n") keeps the normal order, anything else reverses it. Either may be
// -1 where the configuration file ended.
SortOrder choose_order(int sorttype, int revsort);

// The comparator of choose_order's order.
RecordOrder choose_comparator(int sorttype, int revsort);

}  // namespace qx
