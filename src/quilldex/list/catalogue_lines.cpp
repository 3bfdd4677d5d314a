// Entry and continuation lines from the FMS files into the line buffer.
#include "quilldex/list/catalogue_lines.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fms/fms_line.h"
#include "quilldex/fatal_error.h"

namespace qx {
namespace {

// A record of no file of this chain: the message names its index.
[[noreturn]] void no_such_file(std::int16_t fmsindex) {
  throw FatalError{"Unable to open FMS file", "number " + std::to_string(fmsindex), EINVAL};
}

// The text of an output line before its LF.
std::string_view trimmed_text(std::string_view piece) {
  if (piece.size() < 4) return {};
  const char* p = piece.data();
  std::size_t n = piece.size() - 4;
  // Catalogue lines end in long runs of blanks: 16 (or 8) at a time first.
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  while (n >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    auto blanks = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    // Bit i stands for byte n - 16 + i: the blanks at the end are the
    // leading ones.
    if (blanks != 0xFFFF)
      return std::string_view(p, n - static_cast<std::size_t>(std::countl_one(blanks)));
    n -= 16;
  }
#endif
  static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n >= 8 && std::memcmp(p + n - 8, kBlanks, 8) == 0) n -= 8;
  while (n > 0 && p[n - 1] == ' ') --n;
  return std::string_view(p, n);
}

}  // namespace

void append_output_line(std::string& text, std::string_view piece) {
  text += trimmed_text(piece);
  text += '\n';
}

void flush_onodes(TextWriter& out, LineBuffer& buf) {
  out.write(buf.text);
  buf.text.clear();
  buf.held = 0;
}

void walk_entry_lines(BlockReader& in, std::int64_t offset, bool top, int reclen,
                      const std::function<void(std::string_view, bool)>& emit) {
  if (!in.seek(offset)) return;
  std::string_view line = in.read_piece();
  if (line.empty()) return;  // the file no longer reaches the entry
  emit(line, true);
  std::int64_t above = offset;  // start of the line read last
  for (;;) {
    if (!top) {
      // The line above starts reclen bytes before the one read last. For a
      // line of reclen bytes that is 2 x reclen back from the position after
      // it; counting from the start keeps the walk on line starts when a
      // line is shorter (a last line without its line end, a file cut short
      // inside a line) or longer (read in pieces).
      std::int64_t p = above - static_cast<std::int64_t>(reclen);
      if (p < 0 || p >= above) return;
      in.seek(p);
      above = p;
    }
    line = in.read_piece();
    if (line.empty() || line[0] != ' ') return;
    if (fms::is_upload_line(line)) continue;
    emit(line, false);
  }
}

void queue_output_line(std::string_view line, bool entry, LineBuffer& buf, TextWriter& out,
                       StatusPanel& status) {
  buf.text += line;
  buf.held += line.size();
  if (buf.held >= buf.budget) {
    if (entry) status.clear_line();
    flush_onodes(out, buf);
  } else if (buf.text.size() >= LineBuffer::kStaging) {
    out.write(buf.text);
    buf.text.clear();
  }
}

CatalogueFiles::CatalogueFiles(const FmsChain& tab, int reclen, std::size_t window)
    : tab_(tab), reclen_(reclen), window_(window), readers_(tab.size()) {
  // A random read costs mostly its system call, but the copy grows with
  // the size: a window of a few lines takes the usual entry in one read.
  if (window_ == 0) {
    std::size_t lines = reclen > 0 ? kCatalogueWindowLines * static_cast<std::size_t>(reclen) : 0;
    window_ = std::clamp<std::size_t>(lines, 256, 4096);
  }
}

std::unique_ptr<BlockReader> CatalogueFiles::make_reader(std::size_t index) const {
  auto r = std::make_unique<BlockReader>(window_);
  // Walking up, the window ends with the entry line, so the lines above it
  // come with it; walking down, it starts there.
  if (!tab_[index].topflag && reclen_ > 0 && static_cast<std::size_t>(reclen_) < window_)
    r->set_lookbehind(window_ - static_cast<std::size_t>(reclen_));
  return r;
}

void CatalogueFiles::open_file(std::int16_t fmsindex) {
  if (fmsindex < 0 || static_cast<std::size_t>(fmsindex) >= tab_.size()) no_such_file(fmsindex);
  const auto i = static_cast<std::size_t>(fmsindex);
  if (readers_[i]) return;
  std::unique_ptr<BlockReader> r = make_reader(i);
  if (!r->open(tab_[i].path, FileKind::kRegular)) fail("Unable to open FMS file", tab_[i].path);
  readers_[i] = std::move(r);
}

void CatalogueFiles::walk(const FileRecord& rec,
                          const std::function<void(std::string_view, bool)>& emit) {
  open_file(rec.fmsindex);
  const auto i = static_cast<std::size_t>(rec.fmsindex);
  BlockReader& in = *readers_[i];
  in.forget();
  walk_entry_lines(in, rec.lineoffset, tab_[i].topflag, reclen_, emit);
}

CatalogueFiles::Walker::Walker(const CatalogueFiles& files)
    : files_(files), readers_(files.readers_.size()) {}

CatalogueFiles::Walker::~Walker() = default;

void CatalogueFiles::Walker::walk(EntryPlace at, std::int64_t span_end,
                                  const std::function<void(std::string_view, bool)>& emit) {
  const auto i = static_cast<std::size_t>(at.fmsindex);
  std::unique_ptr<BlockReader>& in = readers_[i];
  if (!in) {
    in = files_.make_reader(i);
    // A description of its own where it can: threads that share one
    // contend for its reference count on every read.
    const int fd = files_.readers_[i]->fd();
    if (!in->reopen(fd)) in->attach(fd);
  }
  if (!in->holds(at.lineoffset)) in->fetch_span(at.lineoffset, span_end);
  walk_entry_lines(*in, at.lineoffset, files_.tab_[i].topflag, files_.reclen_, emit);
}

void CatalogueFiles::Walker::forget() {
  for (auto& r : readers_)
    if (r) r->forget();
}

}  // namespace qx
