// FMS chain resolution.
#include "quilldex/scan/chain.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fms/fms_line.h"
#include "quilldex/fatal_error.h"
#include "textfile/dos_path.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

[[noreturn]] void fail_fms(bool opened, const FmsFile& f, int err) {
  if (opened) fail_fms_read(f, err);
  throw FatalError{"Unable to open FMS file", f.path, err};
}

// Why the chained file at path, named by the CH( word of the file
// named_by, cannot be opened: the reason fatal_error would give, with the
// naming file added.
std::string chained_open_reason(std::string_view path, int err, std::string_view named_by) {
  std::string by = "named by CH( in ";
  by += named_by;
  std::string reason = drive_failure_reason(path, err);
  if (reason.empty()) reason = std::strerror(err);
  // The path looked for on a mapped drive, or the variable to set, is in
  // brackets already: the naming file joins it there.
  if (reason.back() != ')') return reason + " (" + by + ")";
  reason.pop_back();
  reason += unmapped_drive_reason(path).empty() ? ", " : "; ";
  return reason + by + ")";
}

}  // namespace

void fail_fms_read(const FmsFile& f, int err) {
  throw FatalError{"Unable to read FMS file", f.path, err, err ? "" : kChangedDuringRun};
}

std::string open_fms_file(FmsFile& f) {
  if (!f.map) {
    int open_err = 0;
    bool opened = false;
    f.map = FmsMap::open(f.path, open_err, opened);
    if (!f.map) fail_fms(opened, f, open_err);
  }
  std::vector<char> head(kFirstLineBytes);
  int err = 0;
  const std::int64_t got = f.map->read_at(f.map->text_start(), head.data(), head.size(), err);
  if (got < 0) fail_fms_read(f, err);
  TextReader in(16);
  in.open_memory(std::string_view(head.data(), static_cast<std::size_t>(got)));
  std::string first(in.read_piece());
  f.line_length = first.size();
  return first;
}

ResolvedChain resolve_chain(std::string_view start_path) {
  ResolvedChain chain;
  FmsChain& tab = chain.files;
  std::string path(start_path);
  bool chained = true;
  while (chained && tab.size() < kMaxChain) {
    tab.push_back(FmsFile{path, false, 0, nullptr});
    std::string first;
    try {
      first = open_fms_file(tab.back());
    } catch (FatalError& e) {
      // A chained file that cannot be opened is a slip in the header that
      // names it: that file is said too.
      if (tab.size() > 1 && e.message == "Unable to open FMS file" && e.reason.empty())
        e.reason = chained_open_reason(path, e.err, tab[tab.size() - 2].path);
      throw;
    }
    if (chain.reclen == 0) chain.reclen = static_cast<std::int16_t>(first.size() + 1);
    fms::Header h = fms::parse_header(first);
    tab.back().topflag = h.top;
    chained = h.chained;
    if (chained) path = h.next_path;
  }
  return chain;
}

}  // namespace qx
