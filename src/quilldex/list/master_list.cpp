// The master list run: sections, progress display and clean-up.
#include "quilldex/list/master_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "quilldex/fatal_error.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/list/list_replacement.h"
#include "quilldex/list/section_prep.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/list/sync_ahead.h"
#include "quilldex/scan/tempfile.h"
#include "textfile/dos_path.h"
#include "textfile/text_writer.h"

namespace qx {
namespace {

constexpr char kLightShade = '\xB0';
constexpr char kFullBlock = '\xDB';

// Ends the run when a write to the list has failed (disk full, I/O error).
void check_written(TextWriter& out, const std::string& path) {
  if (!out.failed()) return;
  errno = out.error();
  fail("Unable to write output file", path);
}

}  // namespace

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
  const int fd = list.take_fd();
  out.attach(fd);
  SyncAhead synced(fd);  // after out: its thread is gone before the file is closed

  write_banner(config, opts.clock.local, out);
  if (!config.headerfile.empty()) append_text_file(config.headerfile, "header", out, status);
  status.list_labels();

  const RecordOrder cmp = choose_comparator(config.sorttype, config.revsort);
  LineBuffer lines(opts.line_budget);
  CatalogueFiles files(tab, reclen);
  const unsigned threads =
      opts.read_threads < 0 ? default_read_threads() : static_cast<unsigned>(opts.read_threads);
  ReadAhead ahead(files, threads, opts.read_batch, opts.read_chunk);
  // Sections are queued for reading ahead of their turn, so that their
  // records are read while the section before is written: always the next
  // one, and more while the records queued would not fill a chunk.
  SectionsAhead sections(cat.dirs, tab.size(), cmp, threads > 0, opts.sort_run);
  std::deque<ReadySection> queued;  // their counts, or what stopped them
  std::size_t taken = 0;
  auto queue_ahead = [&](std::size_t turn) {
    while (taken < cat.dirs.size() && (queued.empty() || !queued.back().error) &&
           (taken <= turn + 1 || ahead.unread() < opts.read_chunk)) {
      ReadySection sec = sections.take();
      ++taken;
      if (!sec.error) {
        try {
          ahead.queue(std::move(sec.places));
        } catch (const std::bad_alloc&) {
          sec.error =
              std::make_exception_ptr(FatalError{"Unable to create array", "t_array", ENOMEM});
        }
      }
      queued.push_back(std::move(sec));
    }
  };
  for (std::size_t turn = 0; turn < cat.dirs.size(); ++turn) {
    const Directory& d = cat.dirs[turn];
    std::string bar = empty_progress_bar();
    status.progress(bar, true);
    status.section(d.name);

    queue_ahead(turn);
    const ReadySection sec = std::move(queued.front());
    queued.pop_front();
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
    synced.request();
  }

  status.sections_done();
  if (!config.footerfile.empty()) append_text_file(config.footerfile, "footer", out, status);
  write_totals(cat.totals.files, cat.totals.bytes, out);
  if (int err = synced.finish()) {
    errno = err;
    fail("Unable to write output file", config.listfile);
  }
  out.sync();
  if (!out.close()) fail("Unable to write output file", config.listfile);
  list.commit();

  status.erasing();
  for (const Code& c : cat.codes) std::remove(tempfile_name(c.code).c_str());
  CodeList().swap(cat.codes);
  DirectoryList().swap(cat.dirs);
}

}  // namespace qx
