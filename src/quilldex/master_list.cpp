// The master list run: sections, progress display and clean-up.
#include "quilldex/master_list.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "quilldex/dirfile.h"
#include "quilldex/fatal.h"
#include "quilldex/list_layout.h"
#include "quilldex/sort_order.h"
#include "quilldex/tempfile.h"
#include "screen/screen.h"
#include "textfile/dos_path.h"
#include "textfile/text_writer.h"

namespace qx {
namespace {

constexpr char kLightShade = '\xB0';
constexpr char kFullBlock = '\xDB';

// The codes of a directory, up to ten, ending at a "###".
std::vector<std::string_view> section_codes(const dnode& d) {
  std::vector<std::string_view> r;
  for (const std::string& c : d.codes) {
    if (r.size() == kMaxCodes || c == kEndCode) break;
    r.push_back(c);
  }
  return r;
}

// The records of a directory's codes in load order: the codes in order,
// each file's records in file order. A file that cannot be opened adds none.
std::vector<filerec> load_section(const dnode& d) {
  std::vector<std::string_view> codes = section_codes(d);
  std::size_t count = 0;
  for (std::string_view c : codes) {
    std::size_t n = 0;
    if (tempfile_count(c, n)) count += n;
  }
  std::vector<filerec> recs;
  if (count == 0) return recs;
  try {
    recs.reserve(count);
    for (std::string_view c : codes) load_tempfile(c, recs);
  } catch (const std::bad_alloc&) {
    fail("Unable to allocate", "tdata");
  }
  return recs;
}

void write_at(int col, int row, const std::string& text) {
  Screen& s = the_screen();
  s.goto_xy(col, row);
  s.put_text(text);
}

std::string with_blanks(std::int64_t v, int n) {
  return std::to_string(v) + std::string(static_cast<std::size_t>(n), ' ');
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
  std::int32_t lineoffset;
  std::int16_t fmsindex;
};

std::uint64_t big_endian(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

SortKey sort_key(const filerec& r, std::uint32_t index) {
  unsigned char b[16] = {};
  std::string_view n = r.name();
  std::memcpy(b, n.data(), std::min(n.size(), sizeof b));
  return SortKey{
      big_endian(b), big_endian(b + 8), static_cast<std::uint32_t>(r.filedate) ^ 0x80000000u,
      index,         r.lineoffset,      r.fmsindex};
}

bool keyed(filerec_cmp cmp, std::size_t n) {
  return (cmp == cmp_name || cmp == cmp_name_rev || cmp == cmp_date || cmp == cmp_date_rev) &&
         n <= UINT32_MAX;
}

// The keys of the records sorted by one of the four comparators.
std::vector<SortKey> sorted_keys(const std::vector<filerec>& recs, filerec_cmp cmp) {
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

// The places of the records in the section's order.
std::vector<EntryPlace> places_in_order(const std::vector<filerec>& recs, filerec_cmp cmp) {
  std::vector<EntryPlace> places;
  places.reserve(recs.size());
  if (keyed(cmp, recs.size())) {
    for (const SortKey& k : sorted_keys(recs, cmp)) places.push_back({k.lineoffset, k.fmsindex});
  } else {
    for (const filerec* r : sorted_pointers(recs, cmp))
      places.push_back({r->lineoffset, r->fmsindex});
  }
  return places;
}

}  // namespace

std::vector<const filerec*> section_order(const std::vector<filerec>& recs, filerec_cmp cmp) {
  if (!keyed(cmp, recs.size())) return sorted_pointers(recs, cmp);
  std::vector<SortKey> keys = sorted_keys(recs, cmp);
  std::vector<const filerec*> order;
  order.reserve(recs.size());
  for (const SortKey& k : keys) order.push_back(&recs[k.index]);
  return order;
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

void write_master_list(dnode_list& dirs, cnode_list& codes, const cfg& config, int reclen,
                       std::int64_t total_files, std::int64_t total_bytes, const fmstab& tab,
                       const panel& status, const ListOptions& opts) {
  Screen& s = the_screen();
  TextWriter out;
  if (!out.open(config.listfile)) fail("Unable to open output file", config.listfile);

  write_banner(config, out);
  if (!config.headerfile.empty()) append_text_file(config.headerfile, "header", out);

  s.set_attr(normal_attr(status));
  write_at(12, 1, "0   .    .    .    .    50   .    .    .    .   100");
  s.goto_xy(1, 3);
  s.clear_eol();
  write_at(5, 4, "Processing output for directory:");
  write_at(5, 5, "files this directory:");
  write_at(5, 6, "bytes this directory:");

  const filerec_cmp cmp = choose_comparator(config.sorttype, config.revsort);
  LineBuffer lines(opts.line_budget);
  CatalogueFiles files(tab, reclen);
  const unsigned threads = opts.reopen_per_record  ? 0
                           : opts.read_threads < 0 ? default_read_threads()
                                                   : static_cast<unsigned>(opts.read_threads);
  std::optional<ReadAhead> ahead;
  if (!opts.reopen_per_record) ahead.emplace(files, threads, opts.read_batch, opts.read_chunk);
  for (const dnode& d : dirs) {
    s.set_attr(normal_attr(status));
    std::string bar = empty_progress_bar();
    write_at(12, 2, bar);

    s.set_attr(highlight_attr(status));
    write_at(38, 4, d.name);
    s.set_attr(hifg_on_bg(status));
    s.clear_eol();

    std::vector<filerec> recs = load_section(d);
    const auto count = static_cast<std::int64_t>(recs.size());
    write_at(27, 5, with_blanks(count, 5));

    std::vector<EntryPlace> places;
    std::int64_t bytes = 0;
    if (count > 0) {
      try {
        places = places_in_order(recs, cmp);
      } catch (const std::bad_alloc&) {
        fail("Unable to create array", "t_array");
      }
      for (const filerec& r : recs) bytes += r.filesize;
    }
    write_at(27, 6, with_blanks(bytes, 6));

    write_dir_heading(d, count, bytes, out);
    std::int64_t last_cell = -1;
    // Before each record: the bar changes only when its last full cell
    // moves; only a bar that grew is written, as the same cells again
    // change nothing on screen.
    auto progress = [&](std::int64_t j) {
      s.set_attr(normal_attr(status));
      if (j >= 1 && std::min<std::int64_t>(j * 100 / count / 2, kProgressCells - 1) != last_cell) {
        last_cell = std::min<std::int64_t>(j * 100 / count / 2, kProgressCells - 1);
        if (advance_progress_bar(bar, j, count)) write_at(12, 2, bar);
      }
    };
    if (ahead) {
      ahead->for_each(
          places, [&](std::size_t j) { progress(static_cast<std::int64_t>(j)); },
          [&](std::string_view line, bool entry) {
            queue_output_line(line, entry, lines, out, status);
          });
    } else {
      for (std::int64_t j = 0; j < count; ++j) {
        progress(j);
        filerec rec;
        rec.lineoffset = places[static_cast<std::size_t>(j)].lineoffset;
        rec.fmsindex = places[static_cast<std::size_t>(j)].fmsindex;
        copy_catalogue_entry(rec, tab, reclen, lines, out, status);
      }
    }
    flush_onodes(out, lines);
    check_written(out, config.listfile);
  }

  clear_status_line(status);
  s.set_attr(hifg_on_bg(status));
  if (!config.footerfile.empty()) append_text_file(config.footerfile, "footer", out);
  write_totals(total_files, total_bytes, out);
  if (!out.close()) fail("Unable to write output file", config.listfile);

  s.clear_window();
  write_at(20, 3, "Erasing Temp Files.....");
  for (const cnode& c : codes) std::remove(tempfile_name(c.code).c_str());
  cnode_list().swap(codes);
  dnode_list().swap(dirs);
}

}  // namespace qx
