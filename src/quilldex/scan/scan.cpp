// The catalogue scan, its buckets and the temporary files they go to.
#include "quilldex/scan/scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>

#include "fms/fms_line.h"
#include "quilldex/fatal_error.h"
#include "quilldex/run_ahead.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/entry_blocks.h"
#include "quilldex/scan/tempfile.h"
#include "quilldex/setup/dirfile.h"
#include "textfile/dos_path.h"
#include "textfile/text_reader.h"
#include "textfile/words.h"

namespace qx {

namespace scan_detail {

std::string_view entry_number_word(std::string_view line) {
  if (line.size() <= fms::kNumberOffset) return {};
  Words c(line.substr(fms::kNumberOffset));
  return c.next(' ');
}

std::int16_t entry_number(std::string_view line) {
  auto v = static_cast<std::uint64_t>(decimal_value(entry_number_word(line)));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

EntryWords entry_words(std::string_view line) {
  EntryWords w;
  std::size_t cut = std::min(line.size(), fms::kNameWidth);
  Words name(line, cut);
  w.base = name.next(' ', '.');
  w.ext = name.next(' ', '.');
  Words rest(line.substr(cut));
  w.size = rest.next(' ');
  w.month = rest.next(' ', '-');
  w.day = rest.next('-');
  w.year = rest.next(' ');
  return w;
}

void fill_record(std::string_view line, FileRecord& r) {
  const auto [base, ext, size, month, day, year] = entry_words(line);
  // base, "." and ext, cut to the 12 characters a record holds before its
  // terminator.
  char fn[2 * fms::kNameWidth + 1];
  std::size_t n = base.size();
  std::copy(base.begin(), base.end(), fn);
  if (!ext.empty()) {
    fn[n++] = '.';
    std::copy(ext.begin(), ext.end(), fn + n);
    n += ext.size();
  }
  n = std::min(n, r.filename.size() - 1);
  r.filename.fill('\0');
  std::memcpy(r.filename.data(), fn, n);

  r.filesize = static_cast<std::int32_t>(static_cast<std::uint32_t>(decimal_value(size)));

  // mmddyy: A / 100 is mmdd, B (the text with mm and dd zeroed) is yy.
  // Three words of two digits, the usual date, give that at once.
  auto two_digits = [](std::string_view w) {
    return w.size() == 2 && w[0] >= '0' && w[0] <= '9' && w[1] >= '0' && w[1] <= '9';
  };
  if (two_digits(month) && two_digits(day) && two_digits(year)) {
    auto value = [](std::string_view w) { return (w[0] - '0') * 10 + (w[1] - '0'); };
    r.filedate = value(year) * 10000 + value(month) * 100 + value(day);
    return;
  }
  // The three words come from one line, so they fit a line's length.
  char date[2 * TextReader::kPieceMax + 8];
  std::size_t len = 0;
  for (std::string_view w : {month, day, year}) {
    std::size_t k = std::min(w.size(), sizeof date - len);
    std::copy_n(w.begin(), k, date + len);
    len += k;
  }
  std::string_view text(date, len);
  auto a = static_cast<std::uint64_t>(decimal_value(text) / 100);
  char zeroed[sizeof date + 4];  // filled as far as it is read
  std::memcpy(zeroed, "0000", 4);
  std::size_t tail = len > 4 ? len - 4 : 0;
  std::memcpy(zeroed + 4, date + 4, tail);
  auto b = static_cast<std::uint64_t>(decimal_value(std::string_view(zeroed, 4 + tail)));
  r.filedate = static_cast<std::int32_t>(static_cast<std::uint32_t>(a + 10000 * b));
}

CodeIndex::CodeIndex(const CodeList& codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string& c = codes[i].code;
    if (c.size() == fms::kCodeWidth && c != kNoCode) map_.emplace(key(c), i);
  }
}

std::int64_t CodeIndex::find(std::string_view code) const {
  auto it = map_.find(key(code));
  return it == map_.end() ? -1 : static_cast<std::int64_t>(it->second);
}

std::uint32_t CodeIndex::key(std::string_view c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 16;
}

bool entry_parts(std::string_view line, std::string_view& body, std::string_view& code,
                 bool& numbered) {
  if (line.empty()) return false;
  // Headers can only stand first in a file, which the scan does not tell
  // apart: a line of "\\" is never taken either way.
  switch (fms::line_kind(line, false)) {
    case fms::LineKind::kHeader:
    case fms::LineKind::kComment:
    case fms::LineKind::kContinuation:
      return false;
    case fms::LineKind::kNumbered:
      numbered = true;
      line.remove_prefix(1);
      break;
    case fms::LineKind::kEntry:
      numbered = false;
  }
  code = fms::code_field(line);
  if (code.empty()) return false;
  body = fms::without_lf(line);
  body.remove_suffix(fms::kCodeWidth);
  return true;
}

bool Selector::select(std::string_view line, std::string_view& body, std::string_view& code) const {
  bool numbered = false;
  if (!entry_parts(line, body, code, numbered)) return false;
  if (numbered) {
    std::int16_t n = entry_number(line);
    return n >= rangelo && n <= rangehi;
  }
  return (base.empty() || !line.starts_with(base)) && rangelo == 0;
}

}  // namespace scan_detail

std::string list_base_name(std::string_view listfile) {
  std::size_t slash = listfile.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? listfile : listfile.substr(slash + 1);
  std::string base = upper_ascii(name);
  base.resize(std::min(base.size(), base.find('.')));
  return base;
}

Buckets::Buckets(std::size_t codes, std::size_t limit)
    : limit_(std::max<std::size_t>(limit, 1)),
      counts_(codes, 0),
      written_(codes, 0),
      starts_(codes, 0),
      next_(codes, 0) {}

void Buckets::append(std::size_t k, const FileRecord& r) {
  // The pool starts at the default limit (only the pages written are ever
  // touched, so a small catalogue costs little) and grows by doubling, but
  // never past the limit; the encoding buffer grows with it, so encoding
  // never allocates.
  if (nodes_.size() == nodes_.capacity()) {
    std::size_t n = std::min(limit_, std::max<std::size_t>(kFirstPool, 2 * nodes_.capacity()));
    nodes_.reserve(n);
    encoded_.reserve(n * kFileRecordSize);
  }
  nodes_.push_back(Node{r, static_cast<std::uint32_t>(k)});
  ++counts_[k];
  done_ = false;
}

void Buckets::encode() {
  std::size_t at = 0;
  for (std::size_t k = 0; k < counts_.size(); ++k) {
    starts_[k] = next_[k] = at;
    at += counts_[k];
  }
  encoded_.resize(nodes_.size() * kFileRecordSize);
  unsigned char* out = encoded_.data();
  for (const Node& n : nodes_) encode_filerec(n.rec, out + next_[n.bucket]++ * kFileRecordSize);
  done_ = true;
}

const unsigned char* Buckets::encoded(std::size_t k) {
  if (!done_) encode();
  return encoded_.data() + starts_[k] * kFileRecordSize;
}

void Buckets::clear() {
  for (std::size_t k = 0; k < counts_.size(); ++k) written_[k] += counts_[k];
  nodes_.clear();
  std::fill(counts_.begin(), counts_.end(), 0);
  done_ = false;
}

void flush_buckets(Buckets& buckets, const CodeList& codes, StatusPanel& status) {
  status.appending_to_tempfiles();
  for (std::size_t k = 0; k < codes.size(); ++k) {
    std::string name = tempfile_name(codes[k].code);
    status.appending_to(name);
    TempfileAppender out;
    if (!out.open(codes[k].code, k < buckets.codes() ? buckets.written(k) : 0))
      fail("Unable to open tempfile", name);
    bool ok = true;
    if (k < buckets.codes()) ok = out.add_encoded(buckets.encoded(k), buckets.count(k));
    if (!ok || !out.finish()) fail("Unable to write tempfile", name);
  }
  buckets.clear();
}

void create_tempfiles(const CodeList& codes, StatusPanel& status) {
  for (const Code& c : codes) {
    std::string name = tempfile_name(c.code);
    status.creating_tempfile(name);
    if (!create_tempfile(c.code)) fail("Unable to open tempfile - ", name);
  }
}

namespace {

// The totals change with every entry taken, faster than a screen can show;
// they are written after every kTotalsEvery entries, before a flush and at
// the end of each file, so the panel always holds the exact totals when the
// scan moves on to anything else.
constexpr std::size_t kTotalsEvery = 64;

void show_totals(StatusPanel& status, const ScanTotals& t) {
  status.scan_totals(t.files, t.bytes);
}

}  // namespace

ScanTotals scan_catalogue(FmsChain& tab, const CodeList& codes, StatusPanel& status,
                          std::string_view listfile, std::int16_t rangelo, std::int16_t rangehi,
                          const ScanOptions& opts) {
  scan_detail::Selector sel{list_base_name(listfile), rangelo, rangehi};
  scan_detail::CodeIndex index(codes);
  Buckets buckets(codes.size(), opts.max_nodes);
  ScanTotals totals;
  status.scan_totals_labels();

  std::size_t files = 0;
  while (files < tab.size() && files < kMaxChain && !tab[files].path.empty()) ++files;

  // The blocks of the files in chain order, parsed ahead of their turn.
  struct Block {
    std::size_t file = 0;
    bool first = false;  // the file's first block
    bool last = false;   // its last
    EntryBlock got;
    RunAhead::Ticket job = 0;
  };
  std::deque<Block> blocks;  // queued, in order; a deque keeps each in place
  std::size_t next_file = 0;
  std::int64_t next_from = 0;
  std::exception_ptr unopened;  // a file that could not be opened, at next_file
  const auto threads = static_cast<unsigned>(std::max(opts.parse_threads, 0));
  const std::size_t ahead = 2 * (std::size_t{threads} + 1);
  RunAhead jobs(threads);
  auto queue_blocks = [&] {
    while (blocks.size() < ahead && next_file < files && !unopened) {
      FmsFile& f = tab[next_file];
      if (next_from == 0) {
        try {
          open_fms_file(f);
        } catch (const FatalError&) {
          unopened = std::current_exception();
          break;
        }
      }
      Block& b = blocks.emplace_back();
      b.file = next_file;
      b.first = next_from == 0;
      const std::int64_t to = next_from + kScanBlockBytes;
      b.last = to >= f.map->size();
      b.job = jobs.push([&f, &b, &sel, &index, from = next_from, to] {
        b.got = parse_entry_block(f, b.file, from, to, sel, index);
      });
      next_from = to;
      if (b.last) ++next_file, next_from = 0;
    }
  };

  std::size_t unshown = 0;  // entries taken since the totals were last shown
  auto flush_if_full = [&](const std::string& path) {
    if (!buckets.full()) return;
    show_totals(status, totals);
    unshown = 0;
    flush_buckets(buckets, codes, status);
    status.reading_fms_file(path);
  };
  std::size_t ended = files;  // a file whose text a 0x1A ended: its later blocks give nothing
  for (std::size_t i = 0; i < files; ++i) {
    const std::string& path = tab[i].path;
    status.reading_fms_file(path);
    queue_blocks();
    if (blocks.empty() && unopened) std::rethrow_exception(unopened);
    for (bool more = true; more;) {
      const Block& b = blocks.front();
      jobs.wait(b.job);
      more = !b.last;
      if (b.first) ended = files;
      if (ended != i) {
        for (const TakenEntry& e : b.got.entries) {
          flush_if_full(path);
          try {
            buckets.append(e.bucket, e.rec);
          } catch (const std::bad_alloc&) {
            fail_no_memory("Unable to create", "lnode");
          }
          ++totals.files;
          totals.bytes += e.rec.filesize;
          if (++unshown == kTotalsEvery) {
            show_totals(status, totals);
            unshown = 0;
          }
        }
        if (b.got.too_far) {
          flush_if_full(path);
          // No record holds the entry's place: never drop it silently.
          throw FatalError{"Unable to read FMS file", path, EFBIG};
        }
        if (b.got.ends_file) ended = i;
      }
      blocks.pop_front();
      queue_blocks();
    }
    show_totals(status, totals);
    unshown = 0;
  }
  flush_buckets(buckets, codes, status);
  return totals;
}

}  // namespace qx
