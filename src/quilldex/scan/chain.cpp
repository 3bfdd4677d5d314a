// FMS chain resolution.
#include "quilldex/scan/chain.h"

#include <cerrno>

#include "fms/fms_line.h"
#include "quilldex/fatal_error.h"
#include "textfile/text_reader.h"

namespace qx {

ResolvedChain resolve_chain(std::string_view start_path) {
  ResolvedChain chain;
  FmsChain& tab = chain.files;
  std::int16_t& reclen = chain.reclen;
  std::string path(start_path);
  TextReader in(4096);  // only the first line of each file is read
  bool chained = true;
  while (chained && tab.size() < kMaxChain) {
    tab.push_back(FmsFile{path, false});
    if (!in.open(path, FileKind::kRegular)) fail("Unable to open FMS file", path);
    std::string_view first = in.read_piece();
    if (in.error() != 0) {
      errno = in.error();
      fail("Unable to read FMS file", path);
    }
    if (reclen == 0) reclen = static_cast<std::int16_t>(first.size() + 1);
    fms::Header h = fms::parse_header(first);
    tab.back().topflag = h.top;
    chained = h.chained;
    if (chained) path = h.next_path;
    in.close();
  }
  return chain;
}

}  // namespace qx
