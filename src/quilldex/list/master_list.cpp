// The list's one walk: sections loaded, their entries read ahead and handed
// to every output in order, progress shown, then every output put in place.
#include "quilldex/list/master_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <string_view>
#include <vector>

#include "quilldex/fatal_error.h"
#include "quilldex/list/catalogue_files.h"
#include "quilldex/list/list_layout.h"
#include "quilldex/list/master_list_sink.h"
#include "quilldex/list/output_commit.h"
#include "quilldex/list/section.h"
#include "quilldex/list/sort_order.h"
#include "quilldex/run_ahead.h"
#include "quilldex/scan/chain.h"

namespace qx {
namespace {

constexpr char kLightShade = '\xB0';
constexpr char kFullBlock = '\xDB';

// The lines of entries [from, to) of a section, read by one job.
struct Batch {
  std::size_t from = 0, to = 0;
  std::string text;                 // their output lines, back to back
  std::vector<std::uint32_t> ends;  // where each entry's lines end in text
  std::vector<std::int32_t> sizes;  // each entry's size, from its entry line
  RunAhead::Ticket job = 0;
};

void read_batch(const FmsChain& chain, const std::vector<SortItem>& items, Batch& b) {
  CatalogueFiles files(chain);
  b.ends.reserve(b.to - b.from);
  b.sizes.reserve(b.to - b.from);
  for (std::size_t k = b.from; k < b.to; ++k) {
    b.sizes.push_back(files.read_entry(items[k], b.text));
    b.ends.push_back(static_cast<std::uint32_t>(b.text.size()));
  }
}

// A section loaded by a job of its own, ahead of its turn.
struct Loading {
  Section sec;
  RunAhead::Ticket job = 0;
};

// The progress bar of a section: the cells before each record, written
// only when they grew (the same cells again change nothing on screen).
class Progress {
 public:
  explicit Progress(StatusPanel& status) : status_(status) { status_.progress(bar_, true); }
  void set_count(std::int64_t count) { count_ = count; }
  void before(std::int64_t j) {
    bool grew = false;
    if (j >= 1) {
      const std::int64_t cell = std::min<std::int64_t>(j * 100 / count_ / 2, kProgressCells - 1);
      if (cell != last_cell_) {
        last_cell_ = cell;
        grew = advance_progress_bar(bar_, j, count_);
      }
    }
    status_.progress(bar_, grew);
  }

 private:
  StatusPanel& status_;
  std::int64_t count_ = 0;
  std::string bar_ = empty_progress_bar();
  std::int64_t last_cell_ = -1;
};

[[noreturn]] void totals_differ(const Config& config) {
  throw FatalError{"Unable to write output file", config.listfile, 0, kEntriesDiffer};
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
  const FmsChain& chain = cat.chain;
  MasterListSink master(config.listfile, status, opts.line_budget);
  std::vector<ListSink*> sinks{&master};
  sinks.insert(sinks.end(), others.begin(), others.end());
  auto each = [&](auto&& f) {
    for (ListSink* s : sinks) f(*s);
  };

  const SortOrder order = choose_order(config.sorttype, config.revsort);
  each([&](ListSink& s) { s.begin(ListStart{config.title, opts.clock, order, chain}); });
  if (!config.headerfile.empty())
    append_text_file(config.headerfile, "header", status, [&](std::string_view piece) {
      each([&](ListSink& s) { s.header_text(piece); });
    });
  status.list_labels();

  const auto threads = static_cast<unsigned>(std::max(opts.read_threads, 0));
  const std::size_t batch = std::max<std::size_t>(opts.read_batch, 1);
  std::deque<Loading> loading;                     // the section of this turn and the next
  std::deque<Batch> batches;                       // of this turn's section, in order
  std::map<std::string_view, std::size_t> listed;  // records of each code listed
  RunAhead jobs(threads);
  const std::size_t in_flight = 2 * std::size_t{jobs.workers()} + 1;
  std::size_t loads = 0;  // sections queued for loading
  auto load_ahead = [&](std::size_t turn) {
    while (loads < cat.dirs.size() && loads <= turn + 1) {
      Loading& l = loading.emplace_back();
      l.job = jobs.push([&l, &d = cat.dirs[loads], files = chain.size(), order] {
        l.sec = load_section(d, files, order);
      });
      ++loads;
    }
  };

  std::string name;
  for (std::size_t turn = 0; turn < cat.dirs.size(); ++turn) {
    const Directory& d = cat.dirs[turn];
    Progress bar(status);
    status.section(d.name);
    load_ahead(turn);
    jobs.wait(loading.front().job);
    const Section& sec = loading.front().sec;
    const auto count = static_cast<std::int64_t>(sec.items.size());
    for (const auto& [code, n] : sec.code_records) listed.emplace(code, n);
    status.section_files(count);
    status.section_bytes(sec.bytes);
    each([&](ListSink& s) { s.begin_section(d, count, sec.bytes); });

    bar.set_count(count);
    std::vector<std::int64_t> file_bytes(chain.size(), 0);  // the sizes read back
    std::size_t queued = 0;                                 // entries whose batch is queued
    auto queue_batches = [&] {
      while (queued < sec.items.size() && batches.size() < in_flight) {
        Batch& b = batches.emplace_back();
        b.from = queued;
        b.to = std::min(sec.items.size(), queued + batch);
        b.job = jobs.push([&chain, &sec, &b] { read_batch(chain, sec.items, b); });
        queued = b.to;
      }
    };
    queue_batches();
    for (std::size_t j = 0; j < sec.items.size();) {
      Batch& b = batches.front();
      jobs.wait(b.job);
      std::uint32_t from = 0;
      for (std::size_t k = 0; k < b.ends.size(); ++k, ++j) {
        bar.before(static_cast<std::int64_t>(j));
        const SortItem& item = sec.items[j];
        char buf[kSortNameBytes];
        ListEntry e;
        e.name = item.name(buf);
        e.size = b.sizes[k];
        e.datekey = item.datekey();
        e.fms_index = item.place.file();
        e.offset = item.place.offset();
        e.lines = std::string_view(b.text).substr(from, b.ends[k] - from);
        each([&](ListSink& s) { s.entry(e); });
        from = b.ends[k];
        file_bytes[item.place.file()] += e.size;
      }
      batches.pop_front();
      queue_batches();
    }
    // The sizes read back are those the records hold, file by file: else
    // an entry line changed since the scan.
    for (std::size_t f = 0; f < chain.size(); ++f)
      if (file_bytes[f] != sec.file_bytes[f]) fail_fms_read(chain[f], 0);
    each([](ListSink& s) { s.end_section(); });
    loading.pop_front();
  }

  // Every record the scan wrote, once for each code, is in the list.
  std::int64_t records = 0;
  for (const auto& [code, n] : listed) records += static_cast<std::int64_t>(n);
  if (records != cat.totals.files) totals_differ(config);

  status.sections_done();
  if (!config.footerfile.empty())
    append_text_file(config.footerfile, "footer", status, [&](std::string_view piece) {
      each([&](ListSink& s) { s.footer_text(piece); });
    });
  each([&](ListSink& s) { s.totals(cat.totals.files, cat.totals.bytes); });
  finish_and_commit(master, others);

  status.erasing();
  for (const Code& c : cat.codes) std::remove(tempfile_name(c.code).c_str());
  CodeList().swap(cat.codes);
  DirectoryList().swap(cat.dirs);
}

}  // namespace qx
