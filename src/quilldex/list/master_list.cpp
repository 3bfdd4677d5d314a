// The master list run: sections, progress display and clean-up.
#include "quilldex/list/master_list.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <vector>

#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/list/list_replacement.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/scan/tempfile.h"
#include "quilldex/setup/dirfile.h"
#include "textfile/dos_path.h"
#include "textfile/text_writer.h"

namespace qx {
namespace {

constexpr char kLightShade = '\xB0';
constexpr char kFullBlock = '\xDB';

// The codes of a directory, up to ten, ending at a "###".
std::vector<std::string_view> section_codes(const Directory& d) {
  std::vector<std::string_view> r;
  for (const std::string& c : d.codes) {
    if (r.size() == kMaxCodes || c == kEndCode) break;
    r.push_back(c);
  }
  return r;
}

// The records of a directory's codes in load order: the codes in order,
// each file's records in file order. A file that cannot be opened adds none.
// A record of no file of the chain (a temporary file written by something
// else) ends the run, naming the temporary file.
std::vector<FileRecord> load_section(const Directory& d, std::size_t chain_files) {
  std::vector<std::string_view> codes = section_codes(d);
  std::size_t count = 0;
  for (std::string_view c : codes) {
    std::size_t n = 0;
    if (tempfile_count(c, n)) count += n;
  }
  std::vector<FileRecord> recs;
  if (count == 0) return recs;
  try {
    recs.reserve(count);
    for (std::string_view c : codes) {
      std::size_t from = recs.size();
      load_tempfile(c, recs);
      for (std::size_t i = from; i < recs.size(); ++i) {
        if (recs[i].fmsindex < 0 || static_cast<std::size_t>(recs[i].fmsindex) >= chain_files)
          throw FatalError{"Invalid record in tempfile", tempfile_name(c), EINVAL};
      }
    }
  } catch (const std::bad_alloc&) {
    fail_no_memory("Unable to allocate", "tdata");
  }
  return recs;
}

// A section made ready before its turn: the number and bytes of its
// records, their places queued for reading; or what stopped it, raised at
// its turn.
struct ReadySection {
  std::int64_t count = 0, bytes = 0;
  std::exception_ptr error;
};

ReadySection prepare_section(const Directory& d, std::size_t chain_files, RecordOrder cmp,
                             ReadAhead& ahead) {
  ReadySection sec;
  try {
    std::vector<FileRecord> recs = load_section(d, chain_files);
    sec.count = static_cast<std::int64_t>(recs.size());
    std::vector<EntryPlace> places;
    if (!recs.empty()) {
      try {
        places = section_places(recs, cmp);
      } catch (const std::bad_alloc&) {
        fail_no_memory("Unable to create array", "t_array");
      }
      for (const FileRecord& r : recs) sec.bytes += r.filesize;
    }
    ahead.queue(std::move(places));
  } catch (...) {
    sec.error = std::current_exception();
  }
  return sec;
}

// Ends the run when a write to the list has failed (disk full, I/O error).
void check_written(TextWriter& out, const std::string& path) {
  if (!out.failed()) return;
  errno = out.error();
  fail("Unable to write output file", path);
}

// A record's place in a section's order, compared without touching the
// record: its name as two big-endian words (zero-padded, so a name that
// begins another sorts first, bytes compare unsigned) and its date key with
// the sign bit flipped, so signed order becomes unsigned order. It also
// holds where the record's lines are, so the sorted section is read in
// order without going back to the records.
struct SortKey {
  std::uint64_t hi, lo;
  std::uint32_t date;
  std::uint32_t index;
  // The line offset in its two parts, so the key stays 32 bytes.
  std::uint32_t offset_low;
  std::uint16_t offset_high;
  std::int16_t fmsindex;
  std::int64_t lineoffset() const {
    return static_cast<std::int64_t>(std::uint64_t{offset_high} << 32 | offset_low);
  }
};

std::uint64_t big_endian(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

SortKey sort_key(const FileRecord& r, std::uint32_t index) {
  unsigned char b[16] = {};
  std::string_view n = r.name();
  std::memcpy(b, n.data(), std::min(n.size(), sizeof b));
  auto offset = static_cast<std::uint64_t>(r.lineoffset);
  return SortKey{big_endian(b),
                 big_endian(b + 8),
                 static_cast<std::uint32_t>(r.filedate) ^ 0x80000000u,
                 index,
                 static_cast<std::uint32_t>(offset),
                 static_cast<std::uint16_t>(offset >> 32),
                 r.fmsindex};
}

bool keyed(RecordOrder cmp, std::size_t n) {
  return (cmp == cmp_name || cmp == cmp_name_rev || cmp == cmp_date || cmp == cmp_date_rev) &&
         n <= UINT32_MAX;
}

// The keys of the records sorted by one of the four comparators.
std::vector<SortKey> sorted_keys(const std::vector<FileRecord>& recs, RecordOrder cmp) {
  std::vector<SortKey> keys;
  keys.reserve(recs.size());
  for (std::size_t i = 0; i < recs.size(); ++i)
    keys.push_back(sort_key(recs[i], static_cast<std::uint32_t>(i)));
  auto name_less = [](const SortKey& a, const SortKey& b) {
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
  };
  auto date_less = [&](const SortKey& a, const SortKey& b) {
    return a.date != b.date ? a.date < b.date : name_less(a, b);
  };
  // The reversed orders are the exact reverse of the normal ones.
  if (cmp == cmp_name)
    std::sort(keys.begin(), keys.end(), name_less);
  else if (cmp == cmp_name_rev)
    std::sort(keys.begin(), keys.end(),
              [&](const SortKey& a, const SortKey& b) { return name_less(b, a); });
  else if (cmp == cmp_date)
    std::sort(keys.begin(), keys.end(), date_less);
  else
    std::sort(keys.begin(), keys.end(),
              [&](const SortKey& a, const SortKey& b) { return date_less(b, a); });
  return keys;
}

}  // namespace

std::vector<EntryPlace> section_places(const std::vector<FileRecord>& recs, RecordOrder cmp) {
  std::vector<EntryPlace> places;
  places.reserve(recs.size());
  if (keyed(cmp, recs.size())) {
    for (const SortKey& k : sorted_keys(recs, cmp)) places.push_back({k.lineoffset(), k.fmsindex});
  } else {
    for (const FileRecord* r : sorted_pointers(recs, cmp))
      places.push_back({r->lineoffset, r->fmsindex});
  }
  return places;
}

std::string empty_progress_bar() {
  return std::string(kProgressCells, kLightShade);
}

bool advance_progress_bar(std::string& bar, std::int64_t j, std::int64_t count) {
  if (count <= 0 || j < 0) return false;
  std::int64_t p = j * 100 / count;
  std::int64_t last = std::min<std::int64_t>(p / 2, kProgressCells - 1);
  bool grew = false;
  for (std::int64_t i = 0; i <= last; ++i) {
    char& c = bar[static_cast<std::size_t>(i)];
    if (c != kFullBlock) c = kFullBlock, grew = true;
  }
  return grew;
}

void write_master_list(Catalogue& cat, const Config& config, StatusPanel& status,
                       const ListOptions& opts) {
  const FmsChain& tab = cat.chain;
  const int reclen = cat.reclen;
  ListReplacement list(config.listfile);
  TextWriter out;
  out.attach(list.take_fd());

  write_banner(config, out);
  if (!config.headerfile.empty()) append_text_file(config.headerfile, "header", out, status);
  status.list_labels();

  const RecordOrder cmp = choose_comparator(config.sorttype, config.revsort);
  LineBuffer lines(opts.line_budget);
  CatalogueFiles files(tab, reclen);
  const unsigned threads =
      opts.read_threads < 0 ? default_read_threads() : static_cast<unsigned>(opts.read_threads);
  ReadAhead ahead(files, threads, opts.read_batch, opts.read_chunk);
  // Sections are made ready ahead of their turn, so that their records are
  // read while the section before is written: always the next one, and more
  // while the records queued would not fill a chunk.
  std::deque<ReadySection> ready;
  std::size_t prepared = 0;
  auto prepare_ahead = [&](std::size_t turn) {
    while (prepared < cat.dirs.size() && (ready.empty() || !ready.back().error) &&
           (prepared <= turn + 1 || ahead.unread() < opts.read_chunk))
      ready.push_back(prepare_section(cat.dirs[prepared++], tab.size(), cmp, ahead));
  };
  for (std::size_t turn = 0; turn < cat.dirs.size(); ++turn) {
    const Directory& d = cat.dirs[turn];
    std::string bar = empty_progress_bar();
    status.progress(bar, true);
    status.section(d.name);

    prepare_ahead(turn);
    const ReadySection sec = ready.front();
    ready.pop_front();
    if (sec.error) std::rethrow_exception(sec.error);
    const std::int64_t count = sec.count;
    status.section_files(count);
    status.section_bytes(sec.bytes);

    write_dir_heading(d, count, sec.bytes, out);
    std::int64_t last_cell = -1;
    // Before each record: the bar changes only when its last full cell
    // moves; only a bar that grew is written, as the same cells again
    // change nothing on screen.
    auto progress = [&](std::int64_t j) {
      bool grew = false;
      if (j >= 1 && std::min<std::int64_t>(j * 100 / count / 2, kProgressCells - 1) != last_cell) {
        last_cell = std::min<std::int64_t>(j * 100 / count / 2, kProgressCells - 1);
        grew = advance_progress_bar(bar, j, count);
      }
      status.progress(bar, grew);
    };
    ahead.for_each([&](std::size_t j) { progress(static_cast<std::int64_t>(j)); },
                   [&](std::string_view line, bool entry) {
                     queue_output_line(line, entry, lines, out, status);
                   });
    flush_onodes(out, lines);
    check_written(out, config.listfile);
  }

  status.sections_done();
  if (!config.footerfile.empty()) append_text_file(config.footerfile, "footer", out, status);
  write_totals(cat.totals.files, cat.totals.bytes, out);
  out.sync();
  if (!out.close()) fail("Unable to write output file", config.listfile);
  list.commit();

  status.erasing();
  for (const Code& c : cat.codes) std::remove(tempfile_name(c.code).c_str());
  CodeList().swap(cat.codes);
  DirectoryList().swap(cat.dirs);
}

}  // namespace qx
