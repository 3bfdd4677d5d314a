// For the tests of the phases that work in the current directory: a scratch
// directory made the working directory for the life of the object, and a
// status panel on a screen of the test's own with a reader for its text.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quilldex/records.h"
#include "quilldex/scan/scan.h"
#include "quilldex/scan/tempfile.h"
#include "quilldex/status_panel.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "support/support.h"

namespace qx::test {

class InScratchDir {
 public:
  InScratchDir() {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) old_ = buf;
    if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  ~InScratchDir() {
    if (!old_.empty() && ::chdir(old_.c_str()) != 0) std::perror("chdir back");
  }
  const ScratchDir& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  ScratchDir dir_;
  std::string old_;
};

// A file of a chain of the test's own, not yet opened (sinks only name the
// files of their entries).
inline FmsFile fms_file(std::string path, bool top) {
  FmsFile f;
  f.path = std::move(path);
  f.topflag = top;
  return f;
}

// scan_catalogue on a chain of the test's own, each file opened at its turn.
inline ScanTotals scan(FmsChain tab, const CodeList& codes, StatusPanel& status,
                       std::string_view list, std::int16_t lo, std::int16_t hi,
                       const ScanOptions& opts = {}) {
  return scan_catalogue(tab, codes, status, list, lo, hi, opts);
}

// Appends records to the temporary file of a code through the appender the
// scan writes with. False, with errno set, on failure.
inline bool append_tempfile(std::string_view code, std::span<const FileRecord> recs) {
  std::vector<unsigned char> bytes(recs.size() * kFileRecordSize);
  for (std::size_t i = 0; i < recs.size(); ++i)
    encode_filerec(recs[i], bytes.data() + i * kFileRecordSize);
  struct stat st;
  if (::stat(tempfile_name(code).c_str(), &st) != 0) return false;
  const auto before = static_cast<std::uint64_t>(st.st_size - 2) / kFileRecordSize;
  TempfileAppender a;
  return a.open(code, before) && a.add_encoded(bytes.data(), recs.size()) && a.finish();
}

// Appends every record of a code's temporary file to out, in file order;
// throws as load_tempfile does.
inline void load_tempfile_into(std::string_view code, std::vector<FileRecord>& out) {
  load_tempfile(code, [&](std::span<const FileRecord> got) {
    out.insert(out.end(), got.begin(), got.end());
  });
}

// A screen of the test's own with a status panel in distinct colours, its
// interior the current window, and readers for the window's text.
class StatusWindow {
 public:
  StatusWindow() {
    const Panel& p = panel_;
    screen.set_window(p.left + 1, p.top + 1, p.right - 1, p.bottom - 1);
    screen.set_attr(normal_attr(p));
    screen.clear_window();
  }
  const Panel& panel() const { return panel_; }

  // n characters of the current window from (col, row), window-relative.
  std::string text(int col, int row, int n) const {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += static_cast<char>(
          screen.cell(screen.win_left() + col - 1 + i, screen.win_top() + row - 1).ch);
    return out;
  }
  std::uint8_t attr(int col, int row) const {
    return screen.cell(screen.win_left() + col - 1, screen.win_top() + row - 1).attr;
  }

  Screen screen;

 private:
  static Panel make_panel() {
    Panel p;
    p.left = 2, p.top = 9, p.right = 77, p.bottom = 16;
    p.fg = kWhite, p.bg = kCyan, p.hifg = kYellow, p.hibg = kRed;
    return p;
  }
  const Panel panel_ = make_panel();

 public:
  StatusPanel status{screen, panel_};
};

}  // namespace qx::test
