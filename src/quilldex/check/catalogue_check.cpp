// Findings in the FMS files of a chain: each file's own lines, and the
// entries of the whole chain that the run would leave out or list twice.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "fms/fms_line.h"
#include "fms/line_repair.h"
#include "quilldex/check/check.h"
#include "quilldex/scan/scan.h"
#include "quilldex/setup/dirfile.h"
#include "textfile/ascii.h"

namespace qx {
namespace {

// The first place something was met, and how often it was.
struct Tally {
  std::size_t count = 0;
  std::size_t file = 0;
  std::int64_t line = 0;
  void add(std::size_t f, std::int64_t l) {
    if (count++ == 0) file = f, line = l;
  }
};

// Where an entry's name was first listed.
struct FirstListed {
  std::size_t dirset;  // the directories its code belongs to
  std::size_t file;
  std::int64_t line;
  bool told = false;
};

// After a finding of an FMS file that quilldex --fix undoes.
constexpr char kFixRepairs[] = " (--fix repairs this)";

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

struct CatalogueCheck::State {
  std::string config_path;
  std::int16_t rangelo, rangehi;
  scan_detail::Selector sel;
  scan_detail::CodeIndex index;
  std::vector<std::string> names;   // per set of directories: their names
  std::vector<std::size_t> dirset;  // per bucket: its set of directories
  std::vector<std::string> files;   // the files added, in chain order
  struct Placed {
    std::size_t file;
    Finding f;
  };
  std::vector<Placed> found;
  std::int64_t reference = -1;  // characters of the chain's first line
  std::map<std::string, Tally> unknown_codes;
  std::vector<std::string> unknown_order;  // codes in order of first appearance
  Tally out_of_range, unnumbered;
  bool range_as_written = true;
  std::unordered_map<std::string, FirstListed> listed;

  State(std::string_view cp, const Config& c, const CodeList& codes)
      : config_path(cp),
        rangelo(c.rangelo),
        rangehi(c.rangehi),
        sel{list_base_name(c.listfile), c.rangelo, c.rangehi},
        index(codes) {}

  void add(std::size_t file, std::int64_t line, std::string text) {
    found.push_back({file, Finding{files[file], line, std::move(text)}});
  }
};

CatalogueCheck::CatalogueCheck(std::string_view config_path, const Config& config,
                               const DirectoryList& dirs, const CodeList& codes,
                               bool range_as_written)
    : s_(std::make_unique<State>(config_path, config, codes)) {
  s_->range_as_written = range_as_written;
  // Each code's directories, as a set that codes of the same directories
  // share: an entry listed twice under one set is listed in the same places.
  std::map<std::vector<std::size_t>, std::size_t> sets;
  for (const Code& code : codes) {
    std::vector<std::size_t> in;
    for (std::size_t d = 0; d < dirs.size(); ++d) {
      const auto& c = dirs[d].codes;
      if (std::find(c.begin(), c.end(), code.code) != c.end()) in.push_back(d);
    }
    auto [it, added] = sets.emplace(in, s_->names.size());
    if (added) {
      std::string names;
      for (std::size_t d : in) names += (names.empty() ? "" : " and ") + dirs[d].name;
      s_->names.push_back(names);
    }
    s_->dirset.push_back(it->second);
  }
}

CatalogueCheck::~CatalogueCheck() = default;

void CatalogueCheck::add_file(std::string_view path, TextReader& in) {
  State& s = *s_;
  const std::size_t file = s.files.size();
  s.files.emplace_back(path);
  Tally wrong_length;
  std::int64_t first_wrong_length = 0;
  bool fix_repairs_all = true;  // --fix would pad or turn every line of another length
  const fms::IsCode is_code = [&](std::string_view c) {
    return c == kNoCode || s.index.find(c) >= 0;
  };
  std::int64_t line = 0;
  for (std::string_view piece = in.read_piece(); !piece.empty(); piece = in.read_piece()) {
    ++line;
    const auto length = static_cast<std::int64_t>(fms::without_lf(piece).size());
    if (s.reference < 0) s.reference = length;
    if (length != s.reference) {
      if (wrong_length.count == 0) first_wrong_length = length;
      wrong_length.add(file, line);
      fix_repairs_all =
          fix_repairs_all &&
          fms::fix_repairs(piece, line == 1, static_cast<std::size_t>(s.reference), is_code);
    }
    fms::LineKind kind = fms::line_kind(piece, line == 1);
    if (kind == fms::LineKind::kNumbered) {
      std::int16_t n = scan_detail::entry_number(piece);
      if (n < s.rangelo || n > s.rangehi) s.out_of_range.add(file, line);
    } else if (kind == fms::LineKind::kEntry && s.rangelo != 0) {
      s.unnumbered.add(file, line);
    }
    std::string_view body, code;
    if (!s.sel.select(piece, body, code)) continue;
    const std::int64_t k = s.index.find(code);
    if (k < 0) {
      if (code == kNoCode) continue;
      auto [it, added] = s.unknown_codes.try_emplace(std::string(code));
      if (added) s.unknown_order.emplace_back(code);
      it->second.add(file, line);
      continue;
    }
    FileRecord rec;
    scan_detail::fill_record(body, rec);
    std::string name = upper_ascii(std::string_view(rec.filename.data()));
    const std::size_t set = s.dirset[static_cast<std::size_t>(k)];
    auto [it, added] = s.listed.try_emplace(std::move(name), FirstListed{set, file, line});
    FirstListed& first = it->second;
    if (added || first.told || first.dirset == set) continue;
    first.told = true;
    s.add(file, line,
          std::string(rec.filename.data()) + " is listed in " + s.names[set] + " here and in " +
              s.names[first.dirset] + " by " + s.files[first.file] + " line " +
              std::to_string(first.line) + "; remove one of the two entries or correct its code");
  }
  if (in.skipped_mark()) s.add(file, 1, std::string(kMarkFinding) + kFixRepairs);
  if (wrong_length.count > 0) {
    s.add(file, wrong_length.line,
          plural(wrong_length.count, "line is", "lines are") + " not " +
              std::to_string(s.reference) +
              " characters long like the chain's first line (the first of them, this one, has " +
              std::to_string(first_wrong_length) + "); make every line of the chain " +
              std::to_string(s.reference) + " characters long" +
              (fix_repairs_all ? kFixRepairs : ""));
  }
}

void CatalogueCheck::add_loop(std::string_view path) {
  State& s = *s_;
  if (s.files.empty()) return;
  s.add(s.files.size() - 1, 1,
        "the header's CH( word leads back to " + std::string(path) +
            ", a file earlier in the chain, so the run reads the chain again and again up to "
            "50 files; leave the CH( word out of the last file's header");
}

Findings CatalogueCheck::finish() {
  State& s = *s_;
  const std::string range = std::to_string(s.rangelo) + " to " + std::to_string(s.rangehi);
  for (const std::string& code : s.unknown_order) {
    const Tally& t = s.unknown_codes[code];
    s.add(t.file, t.line,
          plural(t.count, "entry", "entries") + " with the code " + code +
              ", which no directory has, left out of the list (the first of them here); add " +
              code + " to a directory or correct the code");
  }
  if (!s.range_as_written && s.out_of_range.count > 0) {
    s.add(s.out_of_range.file, s.out_of_range.line,
          plural(s.out_of_range.count, "numbered entry", "numbered entries") +
              " outside the range " + range + " of " + s.config_path +
              " line 10, left out of the list (the first of them here); correct the range");
  }
  if (!s.range_as_written && s.unnumbered.count > 0) {
    s.add(s.unnumbered.file, s.unnumbered.line,
          plural(s.unnumbered.count, "entry", "entries") + " without a number, left out because " +
              "the range on " + s.config_path + " line 10 starts at " + std::to_string(s.rangelo) +
              ", not 0 (the first of them here); correct the range");
  }
  std::stable_sort(s.found.begin(), s.found.end(), [](const auto& a, const auto& b) {
    return a.file != b.file ? a.file < b.file : a.f.line < b.f.line;
  });
  Findings out;
  for (auto& p : s.found) out.push_back(std::move(p.f));
  s.found.clear();
  return out;
}

}  // namespace qx
