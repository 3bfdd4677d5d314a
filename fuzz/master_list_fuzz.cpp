// Fuzzes the list writer on temporary files of arbitrary bytes (records
// with any name, size, date, offset and file index, a file cut inside a
// record) beside an arbitrary FMS file: it must end, normally or with a
// defined fatal error, and a finished list must hold each directory's
// heading with the count and bytes of its codes' whole records, and end
// with the totals box. The input is the temporary file of AAA, that of BBB
// and the FMS file, separated by 0x1E bytes; its last byte picks the order.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "fuzz_input.h"
#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/list/master_list.h"
#include "quilldex/records.h"
#include "quilldex/scan/chain.h"
#include "screen/panel.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

namespace {

using qx::fuzz::work_dir;

void put(const std::string& name, std::string_view bytes) {
  std::ofstream f(name, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string crlf(const std::string& text) {
  std::string r;
  for (char c : text) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return r;
}

// Count and bytes of the whole records of some temporary files' bytes.
void tally(std::string_view t, std::int64_t& n, std::int64_t& bytes) {
  for (std::size_t at = 2; at + qx::kFileRecordSize <= t.size(); at += qx::kFileRecordSize) {
    ++n;
    bytes += qx::decode_filerec(reinterpret_cast<const unsigned char*>(t.data() + at)).filesize;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t order = data[size - 1];
  std::string_view bytes(reinterpret_cast<const char*>(data), size - 1);
  std::vector<std::string_view> parts = qx::fuzz::split_fields(bytes);
  if (parts.size() != 3) return 0;

  fs::path old = fs::current_path();
  fs::current_path(work_dir());
  for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  put("$QXTEMP.AAA", parts[0]);
  put("$QXTEMP.BBB", parts[1]);
  put("F.FMS", parts[2]);
  put("$QXTEMP.CCC", std::string(2, '\0'));

  qx::DirectoryList dirs = {{"ONE", {"AAA"}, "first"},
                            {"BOTH", {"BBB", "AAA"}, "both codes"},
                            {"NONE", {"CCC"}, "no records"}};
  const qx::DirectoryList kept = dirs;
  qx::CodeList codes = {{"AAA"}, {"BBB"}, {"CCC"}};
  qx::Config config;
  config.listfile = "LIST.TXT";
  config.title = "Fuzzed";
  config.sorttype = "AaDx"[order & 3];
  config.revsort = "NnYx"[(order >> 2) & 3];
  qx::FmsFile f;
  f.path = "F.FMS";
  f.topflag = (order & 16) != 0;
  try {
    qx::open_fms_file(f);
  } catch (const qx::FatalError&) {
    fs::current_path(old);
    return 0;
  }
  qx::FmsChain tab = {f};
  int reclen = 1 + (order >> 5) * 20;
  qx::Screen s;
  qx::StatusPanel status(s, qx::setup_panels(s.video_mode()).status);
  status.draw();
  // The scan's totals: every record once (the list checks it holds them).
  std::int64_t total_files = 0, total_bytes = 0;
  tally(parts[0], total_files, total_bytes);
  tally(parts[1], total_files, total_bytes);
  qx::Catalogue cat{dirs, codes, tab, static_cast<std::int16_t>(reclen),
                    qx::ScanTotals{total_files, total_bytes}};
  try {
    qx::ListOptions opts;
    opts.line_budget = order & 64 ? 1 : qx::kDefaultLineBudget;
    opts.read_threads = order & 128 ? 2 : 0;
    qx::write_master_list(cat, config, status, opts);
    std::string list = slurp("LIST.TXT");
    for (const qx::Directory& d : kept) {
      std::int64_t n = 0, b = 0;
      if (d.codes[0] != "CCC") {
        for (const std::string& c : d.codes) tally(c == "AAA" ? parts[0] : parts[1], n, b);
      }
      CHECK(list.find(crlf(qx::dir_heading_text(d, n, b))) != std::string::npos);
    }
    std::string totals = crlf(qx::totals_text(total_files, total_bytes));
    CHECK(list.size() >= totals.size() &&
          list.compare(list.size() - totals.size(), totals.size(), totals) == 0);
    CHECK(!fs::exists("$QXTEMP.AAA") && !fs::exists("$QXTEMP.BBB"));
  } catch (const qx::FatalError& e) {
    static const std::set<std::string> kDesigned = {
        "Unable to open FMS file",     "Unable to read FMS file",    "Unable to allocate",
        "Unable to write output file", "Invalid record in tempfile", "Unable to open tempfile",
        "Unable to read tempfile"};
    CHECK(kDesigned.count(e.message) == 1);
    CHECK(!e.argument.empty());  // every message here names a file or a record
  }
  for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  fs::current_path(old);
  return 0;
}
