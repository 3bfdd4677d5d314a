// Entry and continuation lines from the FMS files into the line buffer.
#include "quilldex/catalogue_lines.h"

#include "quilldex/fatal.h"

namespace qx {
namespace {

// Copies a catalogue entry and its continuation lines from an FMS file into a line buffer that is
// written out when full. copy_catalogue_entry opens the file, walk_entry_lines finds the lines,
// and each is trimmed and added to the buffer. Text below the budget stays there after the call,
// so the last entry needs a flush_onodes of its own.
bool is_upload_line(std::string_view line) {
  return line.substr(0, 10) == "  Uploaded";
}

}  // namespace

std::string trim_catalogue_line(std::string_view piece) {
  // The last four bytes go, room for a three-character code and the line end, then the blanks
  // before them; a shorter piece becomes a bare line end.
  std::string_view s = piece.size() >= 4 ? piece.substr(0, piece.size() - 4) : std::string_view{};
  std::size_t end = s.find_last_not_of(' ');
  std::string r(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
  r += '\n';
  return r;
}

std::size_t add_output_line(LineBuffer& buf, std::string_view text) {
  buf.text += text;
  ++buf.lines;
  return buf.text.size() >= buf.budget ? 0 : buf.budget - buf.text.size();
}

void flush_onodes(TextWriter& out, LineBuffer& buf) {
  out.write(buf.text);
  buf.text.clear();
  buf.lines = 0;
}

void walk_entry_lines(TextReader& in, std::int64_t offset, bool top, int reclen,
                      const std::function<void(std::string_view, bool)>& emit) {
  if (!in.seek(offset)) return;
  std::string_view line = in.read_piece();
  if (line.empty()) return;  // the file no longer reaches the entry
  emit(line, true);
  std::int64_t above = offset;  // start of the line read last
  for (;;) {
    if (!top) {
      // After a read at 800 with reclen 80, tell() is 880, so p is 720, the line above. A p not
      // below the last start would make no way upwards and could loop.
      std::int64_t p = in.tell() - 2 * static_cast<std::int64_t>(reclen);
      if (p < 0 || p >= above) return;
      in.seek(p);
      above = p;
    }
    line = in.read_piece();
    if (line.empty() || line[0] != ' ') return;
    if (is_upload_line(line)) continue;
    emit(line, false);
  }
}

void copy_catalogue_entry(const filerec& rec, const fmstab& tab, int reclen, LineBuffer& buf,
                          TextWriter& out, const panel& status) {
  if (rec.fmsindex < 0 || static_cast<std::size_t>(rec.fmsindex) >= tab.size()) {
    fail("Unable to open FMS file", "");  // a record of no file of this chain
  }
  const fmsentry& f = tab[static_cast<std::size_t>(rec.fmsindex)];
  TextReader in(kCatalogueReadBuffer);
  if (!in.open(f.path)) fail("Unable to open FMS file", f.path);
  walk_entry_lines(in, rec.lineoffset, f.topflag, reclen, [&](std::string_view line, bool entry) {
    if (add_output_line(buf, trim_catalogue_line(line)) == 0) {
      if (entry) clear_status_line(status);
      flush_onodes(out, buf);
    }
  });
  in.close();
}

}  // namespace qx
