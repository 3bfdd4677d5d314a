// Fuzzes a whole quilldex run. The input holds, separated by 0x1E bytes,
// the configuration file, the directory file, two FMS files and a text file
// (FIRST.FMS, SECOND.FMS, TEXT.TXT), written into a private directory that
// the process works in. The phases run in the program's order with no
// terminal attached; the archiver step is left out (it would run a command
// taken from the input, so inputs that configure one are passed over). Afterwards:
// - a failure is one of the defined fatal errors;
// - after the scan, every record in the temporary files points at a line of
//   its FMS file that the scan takes, with the same name, size and date, and
//   the records add up to the totals;
// - after a normal end no temporary file is left and the list starts with
//   the banner and ends with the totals box;
// - a second run with node and line budgets of one gives the same list.
// Paths that leave the directory (a slash or backslash in a configured path
// or a CH( word) make the input uninteresting: the run would read or write
// outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fms/fms_line.h"
#include "fuzz_check.h"
#include "fuzz_codes.h"
#include "fuzz_files.h"
#include "fuzz_input.h"
#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/list/master_list.h"
#include "quilldex/records.h"
#include "quilldex/run.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/scan.h"
#include "quilldex/scan/tempfile.h"
#include "quilldex/setup/config.h"
#include "quilldex/setup/dirfile.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "textfile/dos_path.h"
#include "textfile/text_reader.h"

namespace fs = std::filesystem;

namespace {

using qx::fuzz::work_dir;

const char* const kNames[] = {"QUILLDEX.CFG", "DIRS.TXT", "FIRST.FMS", "SECOND.FMS", "TEXT.TXT"};

const std::set<std::string> kFatalMessages = {
    "Error opening config file",
    "Error reading config file",
    "Error opening category file",
    "Error reading category file",
    "Unable to open tempfile - ",
    "Unable to open tempfile",
    "Unable to write tempfile",
    "Unable to open FMS file",
    "Unable to read FMS file",
    "Unable to open output file",
    "Unable to write output file",
    "Unable to open file",
    "Unable to read file",
    "Invalid record in tempfile",
    "Unable to create",
    "Unable to allocate",
    "Unable to create array",
    // A list path that names one of the inputs.
    "Output file is also the config file",
    "Output file is also the directory file",
    "Output file is also the FMS file",
    "Output file is also the header file",
    "Output file is also the footer file",
};

// The name the system sees: a path ends at its first NUL byte.
std::string os_name(const std::string& path) {
  return path.substr(0, path.find('\0'));
}

bool leaves_dir(std::string_view path) {
  return path.find_first_of("/\\") != std::string_view::npos;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void empty_dir() {
  for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
}

void write_parts(const std::vector<std::string_view>& parts) {
  for (std::size_t i = 0; i < parts.size() && i < std::size(kNames); ++i) {
    std::ofstream f(kNames[i], std::ios::binary);
    f.write(parts[i].data(), static_cast<std::streamsize>(parts[i].size()));
  }
}

// The list with LF for CR LF and the banner's date line (its fifth) blanked.
std::string list_text(const std::string& path) {
  std::string raw = slurp(path), out;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) out += raw[i];
  std::size_t at = 0;
  for (int line = 0; line < 4 && at != std::string::npos; ++line) {
    at = out.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at != std::string::npos) {
    std::size_t end = out.find('\n', at);
    out.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return out;
}

// Every record of the temporary files against the line it came from.
void check_tempfiles(const qx::CodeList& codes, const qx::FmsChain& tab, const qx::Config& config,
                     const qx::ScanTotals& totals) {
  qx::scan_detail::Selector sel{qx::list_base_name(config.listfile), config.rangelo,
                                config.rangehi};
  std::int64_t files = 0, bytes = 0;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    std::vector<qx::FileRecord> recs;
    qx::load_tempfile(codes[k].code, [&](std::span<const qx::FileRecord> got) {
      recs.insert(recs.end(), got.begin(), got.end());
    });
    std::string raw = slurp(qx::tempfile_name(codes[k].code));
    CHECK(raw.size() >= 2 && (raw.size() - 2) % qx::kFileRecordSize == 0);
    unsigned count = static_cast<unsigned char>(raw[0]) | static_cast<unsigned char>(raw[1]) << 8;
    CHECK(count == (recs.size() & 0xFFFF));
    qx::EntryPlace last;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      const qx::FileRecord& r = recs[i];
      ++files;
      bytes += r.filesize;
      CHECK(r.place.file() < tab.size());
      // Catalogue order: files in chain order, lines in file order.
      CHECK(i == 0 || r.place > last);
      last = r.place;
      qx::TextReader in(512);
      CHECK(in.open(tab[r.place.file()].path));
      CHECK(in.seek(r.place.offset()));
      std::string_view line = in.read_piece();
      std::string_view body, code;
      CHECK(sel.select(line, body, code));
      CHECK(qx::fuzz::find_code(code, codes) == static_cast<int>(k));
      qx::FileRecord again;
      qx::scan_detail::fill_record(body, again);
      CHECK(again.name() == r.name() && again.filesize == r.filesize &&
            again.filedate == r.filedate);
    }
  }
  CHECK(files == totals.files && bytes == totals.bytes);
}

struct Outcome {
  bool ok = false;
  std::string list;  // as list_text gives it
};

Outcome run_once(const std::vector<std::string_view>& parts, const qx::Config& config,
                 std::size_t max_nodes, std::size_t line_budget, bool check_records) {
  empty_dir();
  write_parts(parts);
  qx::Screen s;
  Outcome o;
  std::set<std::string> temps;
  qx::RunOptions opts;
  opts.scan.max_nodes = max_nodes;
  opts.list.line_budget = line_budget;
  qx::ScanTotals totals;
  opts.after_scan = [&](const qx::Config&, const qx::Catalogue& cat) {
    for (const qx::Code& c : cat.codes) temps.insert(os_name(qx::tempfile_name(c.code)));
    CHECK(!cat.chain.empty() && cat.chain.size() <= qx::kMaxChain);
    // Codes with a NUL byte can name one file twice; its records then mix.
    if (check_records && temps.size() == cat.codes.size())
      check_tempfiles(cat.codes, cat.chain, config, cat.totals);
    totals = cat.totals;
  };
  try {
    qx::run_phases("QUILLDEX.CFG", s, opts);

    // No temporary file is left, and the list is whole.
    for (const std::string& t : temps) CHECK(!fs::exists(fs::symlink_status(t)));
    std::string list = os_name(qx::resolve_existing(config.listfile));
    if (temps.count(list) == 0) {
      o.list = list_text(list);
      std::string banner_text = qx::banner_text(config.title, qx::ClockTime{});
      std::size_t four = 0;
      for (int i = 0; i < 4; ++i) four = banner_text.find('\n', four) + 1;
      CHECK(o.list.compare(0, four, banner_text, 0, four) == 0);
      std::string totals_box = qx::totals_text(totals.files, totals.bytes);
      CHECK(o.list.size() >= totals_box.size() &&
            o.list.compare(o.list.size() - totals_box.size(), totals_box.size(), totals_box) == 0);
    }
    o.ok = true;
  } catch (const qx::FatalError& e) {
    CHECK(kFatalMessages.count(e.message) == 1);
  }
  return o;
}

// Each input runs in the private directory, and the fuzzer's own directory
// is current again between inputs (corpus, artifacts).
struct InWorkDir {
  fs::path old = fs::current_path();
  InWorkDir() { fs::current_path(work_dir()); }
  ~InWorkDir() {
    empty_dir();
    fs::current_path(old);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = qx::fuzz::split_fields(bytes);
  if (parts.size() > std::size(kNames)) return 0;

  // Stay inside the directory: no configured path and no CH( word of any
  // file's first line may name anything else.
  qx::TextReader config_in;
  config_in.open_memory(parts[0]);
  qx::Config config = qx::parse_config(config_in);
  // The archiver step would run a command taken from the input.
  if (!config.archiver.empty()) return 0;
  for (const std::string* p :
       {&config.fmsfile, &config.dirfile, &config.listfile, &config.headerfile, &config.footerfile})
    if (leaves_dir(*p)) return 0;
  for (std::string_view part : parts) {
    qx::TextReader in(256);
    in.open_memory(part);
    qx::fms::Header h = qx::fms::parse_header(in.read_piece());
    if (h.chained && leaves_dir(h.next_path)) return 0;
  }

  // The list may stand in for one of the files it reads; then the bytes it
  // reads back depend on when its lines are written out, and only the
  // first run is checked.
  bool aliased = false;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (qx::equal_ignoring_case(os_name(config.listfile), kNames[i])) aliased = true;
  std::string list = os_name(config.listfile);
  if (list.compare(0, 8, "$QXTEMP.") == 0 || list.empty()) aliased = true;

  InWorkDir in;
  Outcome first = run_once(parts, config, 128 * 1024, qx::kDefaultLineBudget, !aliased);
  if (first.ok && !aliased) {
    Outcome tight = run_once(parts, config, 1, 1, false);
    CHECK(tight.ok);
    CHECK(tight.list == first.list);
  }
  return 0;
}
