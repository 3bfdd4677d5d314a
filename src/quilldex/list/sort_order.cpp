// The name and date comparators and the choice between them.
#include "quilldex/list/sort_order.h"

#include <algorithm>
#include <string_view>

#include "textfile/ascii.h"

namespace qx {
int cmp_name(const FileRecord& a, const FileRecord& b) {
  std::string_view x = a.name(), y = b.name();
  std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    int d = static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]);
    if (d != 0) return d;
  }
  // The shorter name meets its terminator first.
  if (x.size() < y.size()) return -static_cast<unsigned char>(y[n]);
  if (x.size() > y.size()) return static_cast<unsigned char>(x[n]);
  return 0;
}

int cmp_name_rev(const FileRecord& a, const FileRecord& b) {
  return cmp_name(b, a);
}

int cmp_date(const FileRecord& a, const FileRecord& b) {
  if (a.filedate == b.filedate) return cmp_name(a, b);
  return a.filedate > b.filedate ? 1 : -1;
}

int cmp_date_rev(const FileRecord& a, const FileRecord& b) {
  if (a.filedate == b.filedate) return cmp_name_rev(a, b);
  return b.filedate > a.filedate ? 1 : -1;
}

SortOrder choose_order(int sorttype, int revsort) {
  bool by_name = upper_ascii(sorttype) == 'A';
  bool normal = upper_ascii(revsort) == 'N';
  if (by_name) return normal ? SortOrder::kName : SortOrder::kNameRev;
  return normal ? SortOrder::kDate : SortOrder::kDateRev;
}

RecordOrder choose_comparator(int sorttype, int revsort) {
  switch (choose_order(sorttype, revsort)) {
    case SortOrder::kName:
      return cmp_name;
    case SortOrder::kNameRev:
      return cmp_name_rev;
    case SortOrder::kDate:
      return cmp_date;
    case SortOrder::kDateRev:
      break;
  }
  return cmp_date_rev;
}

}  // namespace qx
