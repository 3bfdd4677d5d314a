// Findings in the FMS files of a chain: each file's own lines, and the
// entries of the whole chain that the run would leave out or list twice.
// The blocks of the files are parsed ahead on worker threads
// (catalogue_blocks.h); here they are taken in chain order, their counts
// added up and their lines numbered on, so the findings are those of one
// pass through the chain.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

#include "fms/fms_line.h"
#include "fms/line_lengths.h"
#include "fms/line_repair.h"
#include "quilldex/check/catalogue_blocks.h"
#include "quilldex/check/check.h"
#include "quilldex/check/name_table.h"
#include "quilldex/run_ahead.h"
#include "quilldex/scan/entry_blocks.h"
#include "quilldex/scan/scan.h"
#include "quilldex/setup/dirfile.h"

namespace qx {
namespace {

// The first place something was met in the chain, and how often it was.
struct Tally {
  std::int64_t count = 0;
  std::size_t file = 0;
  std::int64_t line = 0;
  void add(std::size_t f, const BlockTally& t, std::int64_t base) {
    if (t.count == 0) return;
    if (count == 0) file = f, line = base + t.line;
    count += t.count;
  }
};

// The same in one file, with the column of the first.
void add_tally(BlockTally& to, const BlockTally& t, std::int64_t base) {
  if (t.count == 0) return;
  if (to.count == 0) to.line = base + t.line, to.column = t.column;
  to.count += t.count;
}

// After a finding in an FMS file that quilldex --fix undoes.
constexpr char kFixRepairs[] = " (--fix repairs this)";

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What one file of the chain gave, in its own line numbers.
struct FileCheck {
  std::string path;
  bool top = false;
  bool header = false;
  bool mark = false;
  std::int64_t lines = 0;
  std::vector<LengthRun> lengths;  // each length's count and first line
  BlockTally tab_first, tab_in_fields, tab_elsewhere, utf8, neither;
  FixOutlook tab_first_fix, tab_in_fields_fix, tab_elsewhere_fix, utf8_fix;
  bool neither_empty = true;
  std::string utf8_words;
  // Continuation lines the list leaves out: in a TOP file those that
  // follow no entry line; in any other those above a line that is no
  // entry line, and those at the end of the file.
  BlockTally after_no_entry, above_no_entry, at_end;
  bool attached = false;  // TOP: the run so far follows an entry line
  BlockTally pending;     // not TOP: the text lines of the run so far
};

// Judges each line's place in its run of continuation lines.
void follow_roles(FileCheck& fc, const std::vector<LineRole>& roles, std::int64_t base) {
  std::int64_t n = base;
  for (LineRole role : roles) {
    ++n;
    if (fc.top) {
      if (role == LineRole::kEntry) fc.attached = true;
      if (role == LineRole::kBreak) fc.attached = false;
      if (role == LineRole::kText && !fc.attached) fc.after_no_entry.add(n);
      continue;
    }
    if (role == LineRole::kText) fc.pending.add(n);
    if (role == LineRole::kEntry) fc.pending = {};
    if (role == LineRole::kBreak) {
      add_tally(fc.above_no_entry, fc.pending, 0);
      fc.pending = {};
    }
  }
}

}  // namespace

struct CatalogueCheck::State {
  std::string config_path;
  std::int16_t rangelo, rangehi;
  scan_detail::Selector sel;
  scan_detail::CodeIndex index;
  std::vector<std::string> names;     // per set of directories: their names
  std::vector<std::uint32_t> dirset;  // per bucket: its set of directories
  std::vector<FileCheck> files;       // the files added, in chain order
  struct Placed {
    std::size_t file;
    Finding f;
  };
  std::vector<Placed> found;
  fms::LengthTally lengths;  // of the whole chain
  std::unordered_map<std::uint32_t, Tally> unknown_codes;
  std::vector<std::array<char, 3>> unknown_order;  // codes in order of first appearance
  Tally out_of_range, unnumbered;
  bool range_as_written = true;
  NameTable listed;

  State(std::string_view cp, const Config& c, const CodeList& codes)
      : config_path(cp),
        rangelo(c.rangelo),
        rangehi(c.rangehi),
        sel{list_base_name(c.listfile), c.rangelo, c.rangehi},
        index(codes) {}

  void add(std::size_t file, std::int64_t line, std::string text) {
    found.push_back({file, Finding{files[file].path, line, std::move(text)}});
  }
  void take(std::size_t file, const CheckedBlock& b);
  void end_file(std::size_t file);
  void length_findings(std::size_t file);
  void line_findings(std::size_t file);
};

CatalogueCheck::CatalogueCheck(std::string_view config_path, const Config& config,
                               const DirectoryList& dirs, const CodeList& codes,
                               bool range_as_written)
    : s_(std::make_unique<State>(config_path, config, codes)) {
  s_->range_as_written = range_as_written;
  // Each code's directories, as a set that codes of the same directories
  // share: an entry listed twice under one set is listed in the same
  // places. The directories of each code are gathered in one pass over the
  // directories' codes (those the run takes: ten at most, up to "###").
  std::unordered_map<std::string, std::vector<std::size_t>> in;
  for (std::size_t d = 0; d < dirs.size(); ++d) {
    const auto& c = dirs[d].codes;
    for (std::size_t i = 0; i < c.size() && i < kMaxCodes && c[i] != kEndCode; ++i) {
      std::vector<std::size_t>& of = in[c[i]];
      if (of.empty() || of.back() != d) of.push_back(d);
    }
  }
  std::map<std::vector<std::size_t>, std::uint32_t> sets;
  for (const Code& code : codes) {
    const std::vector<std::size_t>& of = in[code.code];
    auto [it, added] = sets.emplace(of, static_cast<std::uint32_t>(s_->names.size()));
    if (added) {
      std::string names;
      for (std::size_t d : of) {
        if (!names.empty()) names += " and ";
        names += dirs[d].name;
      }
      s_->names.push_back(std::move(names));
    }
    s_->dirset.push_back(it->second);
  }
}

CatalogueCheck::~CatalogueCheck() = default;

void CatalogueCheck::State::take(std::size_t file, const CheckedBlock& b) {
  FileCheck& fc = files[file];
  const std::int64_t base = fc.lines;
  if (base == 0 && b.lines > 0) fc.header = b.header;
  for (const LengthRun& r : b.lengths) {
    lengths.add(r.length, static_cast<std::size_t>(r.count));
    auto it = std::find_if(fc.lengths.begin(), fc.lengths.end(),
                           [&](const LengthRun& l) { return l.length == r.length; });
    if (it == fc.lengths.end()) {
      fc.lengths.push_back({r.length, r.count, base + r.line, r.fix});
    } else {
      it->count += r.count;
      it->fix.add(r.fix);
    }
  }
  add_tally(fc.tab_first, b.tab_first, base);
  add_tally(fc.tab_in_fields, b.tab_in_fields, base);
  add_tally(fc.tab_elsewhere, b.tab_elsewhere, base);
  fc.tab_first_fix.add(b.tab_first_fix);
  fc.tab_in_fields_fix.add(b.tab_in_fields_fix);
  fc.tab_elsewhere_fix.add(b.tab_elsewhere_fix);
  fc.utf8_fix.add(b.utf8_fix);
  if (fc.utf8.count == 0) fc.utf8_words = b.utf8_words;
  add_tally(fc.utf8, b.utf8, base);
  add_tally(fc.neither, b.neither, base);
  fc.neither_empty = fc.neither_empty && b.neither_empty;
  follow_roles(fc, b.roles, base);
  out_of_range.add(file, b.out_of_range, base);
  unnumbered.add(file, b.unnumbered, base);
  for (const UnknownCode& u : b.unknown_codes) {
    auto [it, added] = unknown_codes.try_emplace(code_key(u.code.data()));
    if (added) unknown_order.push_back(u.code);
    it->second.add(file, u.tally, base);
  }
  for (const NamedEntry& e : b.entries) {
    const std::string_view name(e.name.data(), ::strnlen(e.name.data(), e.name.size()));
    const NameTable::Listed here{dirset[e.bucket], file, base + e.line};
    NameTable::Listed first;
    if (listed.meet(name, here, first) != NameTable::Met::kElsewhere) continue;
    add(file, here.line,
        std::string(name) + " is listed in " + names[here.dirset] + " here and in " +
            names[first.dirset] + " by " + files[first.file].path + " line " +
            std::to_string(first.line) + "; remove one of the two entries or correct its code");
  }
  fc.lines += b.lines;
}

void CatalogueCheck::State::end_file(std::size_t file) {
  FileCheck& fc = files[file];
  add_tally(fc.at_end, fc.pending, 0);
  fc.pending = {};
  if (fc.mark) add(file, 1, std::string(kMarkFinding) + kFixRepairs);
}

void CatalogueCheck::add_files(const FmsChain& chain, unsigned workers) {
  State& s = *s_;
  const std::size_t first = s.files.size();
  for (const FmsFile& f : chain) {
    FileCheck& fc = s.files.emplace_back();
    fc.path = f.path;
    fc.top = f.topflag;
    fc.mark = f.map->text_start() > 0;
  }

  // The blocks of the files in chain order, parsed ahead of their turn.
  struct Block {
    std::size_t file = 0;
    bool last = false;
    CheckedBlock got;
    RunAhead::Ticket job = 0;
  };
  std::deque<Block> blocks;
  std::size_t next_file = 0;
  std::int64_t next_from = 0;
  const std::size_t ahead = 2 * (std::size_t{workers} + 1);
  RunAhead jobs(workers);
  auto queue_blocks = [&] {
    while (blocks.size() < ahead && next_file < chain.size()) {
      const FmsFile& f = chain[next_file];
      Block& b = blocks.emplace_back();
      b.file = next_file;
      const std::int64_t to = next_from + kScanBlockBytes;
      b.last = to >= f.map->size();
      b.job = jobs.push(
          [&f, &b, &s, from = next_from, to] { b.got = check_block(f, from, to, s.sel, s.index); });
      next_from = to;
      if (b.last) ++next_file, next_from = 0;
    }
  };
  bool ended = false;  // a 0x1A ended the file's text: its later blocks give nothing
  for (queue_blocks(); !blocks.empty(); queue_blocks()) {
    Block& b = blocks.front();
    jobs.wait(b.job);
    if (!ended) s.take(first + b.file, b.got);
    ended = ended || b.got.ends_file;
    if (b.last) {
      s.end_file(first + b.file);
      ended = false;
    }
    blocks.pop_front();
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

// The lines of the file whose length is not the chain's usual one, told as
// one finding with the first of them.
void CatalogueCheck::State::length_findings(std::size_t file) {
  const FileCheck& fc = files[file];
  const std::size_t usual = lengths.usual();
  const auto usual_count = static_cast<std::int64_t>(lengths.count(usual));
  const auto all = static_cast<std::int64_t>(lengths.lines());
  std::int64_t count = 0;
  const LengthRun* first = nullptr;
  bool shorter = false, longer = false;
  bool fixed = true;  // --fix makes every one of them right
  for (const LengthRun& r : fc.lengths) {
    if (r.length == usual) continue;
    count += r.count;
    fixed = fixed && r.fix.made_right(usual);
    if (first == nullptr || r.line < first->line) first = &r;
    (r.length < usual ? shorter : longer) = true;
  }
  if (first == nullptr) return;
  const std::string u = std::to_string(usual);
  // "the other 40 lines" only when the lines told here are all the chain's
  // lines of another length.
  const std::string others =
      all - usual_count == count
          ? "the other " + std::to_string(usual_count) + " lines"
          : "most lines (" + std::to_string(usual_count) + " of " + std::to_string(all) + ")";
  const bool chain_first = file == 0 && first->line == 1;
  std::string text;
  if (count == 1) {
    text =
        std::to_string(first->length) + " characters, while " + others + " of the chain are " + u;
    if (chain_first)
      text += ", and the run takes the record length of the whole chain from this line";
    text += std::string(": ") + (shorter ? "pad" : "shorten") + " the line to " + u + " characters";
  } else {
    text = std::to_string(count) + " lines are not " + u + " characters like " + others +
           " of the chain (the first of them, this one, is " + std::to_string(first->length) + ")";
    if (chain_first)
      text += ", and the run takes the record length of the whole chain from this line";
    text +=
        std::string(": ") +
        (shorter && longer ? "make each " + u + " characters long"
                           : (shorter ? "pad each to " : "shorten each to ") + u + " characters");
  }
  if (fixed) text += kFixRepairs;
  add(file, first->line, text);
}

// The findings of the file's own lines, one of each kind.
void CatalogueCheck::State::line_findings(std::size_t file) {
  const FileCheck& fc = files[file];
  // Marked when --fix makes every line of the finding right.
  const std::size_t usual = lengths.usual();
  auto add_fixed = [&](std::int64_t line, bool fixed, std::string text) {
    if (fixed) text += kFixRepairs;
    add(file, line, std::move(text));
  };
  if (const BlockTally& t = fc.tab_first; t.count > 0) {
    add_fixed(t.line, fc.tab_first_fix.made_right(usual),

              t.count == 1
                  ? "begins with a tab: a continuation line begins with a blank, so the line "
                    "is left out of the list; put blanks in place of the tab"
                  : std::to_string(t.count) +
                        " lines begin with a tab (the first of them here): a continuation "
                        "line begins with a blank, so they are left out of the list; put "
                        "blanks in place of the tabs");
  }
  if (const BlockTally& t = fc.tab_in_fields; t.count > 0) {
    const std::string at = "column " + std::to_string(t.column);
    add_fixed(t.line, fc.tab_in_fields_fix.made_right(usual),

              (t.count == 1 ? "a tab at " + at + ", among the entry's name, size and date fields"
                            : std::to_string(t.count) +
                                  " entry lines hold a tab among their name, size and date fields "
                                  "(the first of them here, at " +
                                  at + ")") +
                  ": the run parts these fields at blanks, so it reads them wrongly; put blanks in "
                  "place of the " +
                  (t.count == 1 ? "tab" : "tabs"));
  }
  if (const BlockTally& t = fc.tab_elsewhere; t.count > 0) {
    const std::string at = "column " + std::to_string(t.column);
    add_fixed(
        t.line, fc.tab_elsewhere_fix.made_right(usual),

        (t.count == 1 ? "a tab at " + at
                      : std::to_string(t.count) + " lines hold a tab (the first of them here, at " +
                            at + ")") +
            ": the list copies it as it is, and a viewer shows it as 1 to 8 blanks, which moves "
            "the text after it out of its columns; put blanks in place of the " +
            (t.count == 1 ? "tab" : "tabs"));
  }
  if (const BlockTally& t = fc.utf8; t.count > 0) {
    add_fixed(
        t.line, fc.utf8_fix.made_right(usual),

        (t.count == 1 ? "UTF-8 text (" + fc.utf8_words + ")"
                      : std::to_string(t.count) + " lines hold UTF-8 text (the first of them " +
                            "here, " + fc.utf8_words + ")") +
            ", which the list shows as other characters: save the file in code page 437");
  }
  if (const BlockTally& t = fc.neither; t.count > 0) {
    add_fixed(
        t.line, fc.neither_empty && usual > 0 && usual <= fms::kMaxLineLength,

        (t.count == 1 ? std::string("neither an entry line (no directory code in its last 3 "
                                    "characters) nor a continuation line (no blank first), so "
                                    "the list leaves it out")
                      : std::to_string(t.count) +
                            " lines are neither entry lines (no directory code in their last 3 "
                            "characters) nor continuation lines (no blank first), so the list "
                            "leaves them out (the first of them here)") +
            "; begin a continuation line with a blank, or end an entry line with its code");
  }
  const std::string header =
      fc.header ? "add the word TOP to its header line" : "begin it with the header line \\FMS TOP";
  struct LeftOut {
    const BlockTally& t;
    const char* where;
    std::string fix;
  };
  for (const LeftOut& l :
       {LeftOut{fc.after_no_entry, " no entry line",
                "in a TOP file an entry's continuation lines stand right below it, with no other "
                "line between; move them below their entry line"},
        LeftOut{fc.above_no_entry, " above no entry line",
                "in a file without TOP in its header an entry's continuation lines stand right "
                "above it, with no other line between; move them above their entry line"},
        LeftOut{fc.at_end, " at the end of the file below the last entry line",
                "in a file without TOP in its header an entry's continuation lines stand above "
                "it; if this file's stand below their entries, " +
                    header}}) {
    if (l.t.count == 0) continue;
    const bool one = l.t.count == 1;
    std::string text = plural(l.t.count, "continuation line", "continuation lines");
    text +=
        &l.t == &fc.after_no_entry ? (one ? " follows" : " follow") : (one ? " stands" : " stand");
    text += l.where;
    if (!one) text += " (the first of them here)";
    text += one ? ", so the list leaves it out: " : ", so the list leaves them out: ";
    add(file, l.t.line, text + l.fix);
  }
}

Findings CatalogueCheck::finish() {
  State& s = *s_;
  for (std::size_t file = 0; file < s.files.size(); ++file) {
    s.length_findings(file);
    s.line_findings(file);
  }
  const std::string range = std::to_string(s.rangelo) + " to " + std::to_string(s.rangehi);
  for (const auto& c : s.unknown_order) {
    const std::string code(c.data(), c.size());
    const std::uint32_t key = static_cast<unsigned char>(c[0]) |
                              static_cast<unsigned char>(c[1]) << 8 |
                              static_cast<unsigned char>(c[2]) << 16;
    const Tally& t = s.unknown_codes[key];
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
