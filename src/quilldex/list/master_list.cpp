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
#include "quilldex/list/master_list_sink.h"
#include "quilldex/list/section_prep.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/scan/scan.h"
#include "quilldex/scan/tempfile.h"
#include "textfile/dos_path.h"
#include "textfile/text_writer.h"

namespace qx {
namespace {

constexpr char kLightShade = '\xB0';
constexpr char kFullBlock = '\xDB';

// The record's fields of an entry from its trimmed entry line, as the scan
// took them: a numbered entry's "=" dropped.
void fill_entry_fields(std::string_view lines, std::string& name, ListEntry& e) {
  std::string_view line = lines.substr(0, lines.find('\n'));
  if (line.starts_with('=')) line.remove_prefix(1);
  FileRecord r;
  scan_detail::fill_record(line, r);
  name.assign(r.name());
  e.name = name;
  e.size = r.filesize;
  e.datekey = r.filedate;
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
                       const ListOptions& opts, std::span<ListSink* const> others) {
  const FmsChain& tab = cat.chain;
  const int reclen = cat.reclen;
  MasterListSink master(config.listfile, status, opts.line_budget);
  std::vector<ListSink*> sinks{&master};
  sinks.insert(sinks.end(), others.begin(), others.end());
  auto each = [&](auto&& f) {
    for (ListSink* s : sinks) f(*s);
  };

  const SortOrder order = choose_order(config.sorttype, config.revsort);
  const ListStart start{config.title, opts.clock, order, tab};
  each([&](ListSink& s) { s.begin(start); });
  if (!config.headerfile.empty())
    append_text_file(config.headerfile, "header", status, [&](std::string_view piece) {
      each([&](ListSink& s) { s.header_text(piece); });
    });
  status.list_labels();

  const RecordOrder cmp = choose_comparator(config.sorttype, config.revsort);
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
  std::string held;  // the lines of the entry being gathered
  std::string name;  // its record's file name
  ListEntry pending;
  auto hand_over = [&] {
    pending.lines = held;
    fill_entry_fields(held, name, pending);
    each([&](ListSink& s) { s.entry(pending); });
    held.clear();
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

    each([&](ListSink& s) { s.begin_section(d, count, sec.bytes); });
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
    ahead.for_each(
        [&](std::size_t j, EntryPlace at) {
          if (j > 0) hand_over();
          progress(static_cast<std::int64_t>(j));
          pending.fms_index = static_cast<std::size_t>(at.fmsindex);
          pending.offset = at.lineoffset;
        },
        [&](std::string_view line, bool) { held += line; });
    if (count > 0) hand_over();
    each([](ListSink& s) { s.end_section(); });
  }

  status.sections_done();
  if (!config.footerfile.empty())
    append_text_file(config.footerfile, "footer", status, [&](std::string_view piece) {
      each([&](ListSink& s) { s.footer_text(piece); });
    });
  each([&](ListSink& s) { s.totals(cat.totals.files, cat.totals.bytes); });
  each([](ListSink& s) { s.finish(); });
  each([](ListSink& s) { s.commit(); });

  status.erasing();
  for (const Code& c : cat.codes) std::remove(tempfile_name(c.code).c_str());
  CodeList().swap(cat.codes);
  DirectoryList().swap(cat.dirs);
}

}  // namespace qx
