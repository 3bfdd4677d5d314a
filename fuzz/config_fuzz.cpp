// Fuzzes the configuration reader against its rules written out plainly:
// lines 1-4 by line, lines 5 and 6 by character position, lines 7-9
// optional, line 10 the number range. The result must not depend on where
// the reader's buffer refills, and the settings line stays in its window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "quilldex/settings_panel.h"
#include "quilldex/setup/config.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "textfile/text_reader.h"

namespace {

// The text as the reader sees it: a byte-order mark at the start skipped,
// CR bytes dropped, a 0x1A ends it.
struct Plain {
  std::string t;
  std::size_t pos = 0;
  explicit Plain(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    for (char c : bytes) {
      if (c == '\x1a') break;
      if (c != '\r') t += c;
    }
  }
  std::string piece() {  // at most 160 characters, up to and with the LF
    std::size_t n = 0;
    while (pos + n < t.size() && n < 160 && (n == 0 || t[pos + n - 1] != '\n')) ++n;
    std::string p = t.substr(pos, n);
    pos += n;
    return p;
  }
  int ch() { return pos < t.size() ? static_cast<unsigned char>(t[pos++]) : -1; }
};

std::string before_lf(const std::string& p) {
  return p.substr(0, p.find('\n'));
}

// atoi in 32 bits, low 16 bits kept.
std::int16_t number(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::uint32_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    v = v * 10 + static_cast<std::uint32_t>(s[i++] - '0');
  if (neg) v = 0u - v;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

qx::Config reference(std::string_view bytes) {
  Plain in(bytes);
  qx::Config c;
  c.fmsfile = before_lf(in.piece());
  c.dirfile = before_lf(in.piece());
  c.listfile = before_lf(in.piece());
  c.title = before_lf(in.piece());
  c.sorttype = in.ch();
  in.ch();
  c.revsort = in.ch();
  in.ch();
  for (std::string* f : {&c.headerfile, &c.footerfile, &c.archiver}) {
    std::string p = in.piece();
    *f = p.empty() || p[0] == '\n' ? "" : before_lf(p);
  }
  std::string p = in.piece();
  if (p.empty() || p[0] == '\n') return c;  // 0 and 32767
  std::size_t start = p.find_first_not_of(',');
  if (start == std::string::npos) {
    c.rangelo = c.rangehi = 0;
    return c;
  }
  std::size_t comma = p.find(',', start);
  c.rangelo = number(p.substr(start, comma - start));
  c.rangehi = comma == std::string::npos ? 0 : number(p.substr(comma + 1));
  return c;
}

bool same(const qx::Config& a, const qx::Config& b) {
  return a.fmsfile == b.fmsfile && a.dirfile == b.dirfile && a.listfile == b.listfile &&
         a.title == b.title && a.sorttype == b.sorttype && a.revsort == b.revsort &&
         a.headerfile == b.headerfile && a.footerfile == b.footerfile && a.archiver == b.archiver &&
         a.rangelo == b.rangelo && a.rangehi == b.rangehi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  qx::Config want = reference(bytes);
  qx::TextReader one(1);  // every line crosses refills
  one.open_memory(bytes);
  CHECK(same(qx::parse_config(one), want));
  qx::TextReader in(1 + data[0] % 300);
  in.open_memory(bytes);
  qx::Config got = qx::parse_config(in);
  CHECK(same(got, want));
  for (const std::string* f : {&got.fmsfile, &got.dirfile, &got.listfile, &got.title,
                               &got.headerfile, &got.footerfile, &got.archiver})
    CHECK(f->find('\n') == std::string::npos && f->size() <= qx::TextReader::kPieceMax);

  // The settings line touches row 1 of the settings window only.
  qx::Screen s;
  s.set_video_mode(data[0] & 1 ? 3 : 7);
  const qx::Panel settings = qx::setup_panels(s.video_mode()).settings;
  s.set_window(settings.left + 1, settings.top + 1, settings.right - 1, settings.bottom - 1);
  qx::Screen before = s;
  qx::show_settings(s, settings, got);
  for (int r = 1; r <= qx::kScreenRows; ++r) {
    for (int c = 1; c <= qx::kScreenCols; ++c) {
      if (r == settings.top + 1 && c > settings.left && c < settings.right) continue;
      CHECK(s.cell(c, r).ch == before.cell(c, r).ch && s.cell(c, r).attr == before.cell(c, r).attr);
    }
  }
  return 0;
}
