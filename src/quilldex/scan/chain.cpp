// FMS chain resolution.
#include "quilldex/scan/chain.h"

#include <cerrno>
#include <string>
#include <vector>

#include "fms/fms_line.h"
#include "quilldex/fatal_error.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

[[noreturn]] void fail_fms(bool opened, const FmsFile& f, int err) {
  if (opened) fail_fms_read(f, err);
  throw FatalError{"Unable to open FMS file", f.path, err};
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
    const std::string first = open_fms_file(tab.back());
    if (chain.reclen == 0) chain.reclen = static_cast<std::int16_t>(first.size() + 1);
    fms::Header h = fms::parse_header(first);
    tab.back().topflag = h.top;
    chained = h.chained;
    if (chained) path = h.next_path;
  }
  return chain;
}

}  // namespace qx
