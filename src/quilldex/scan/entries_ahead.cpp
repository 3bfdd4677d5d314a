// FMS files parsed into batches of taken entries, on threads of their own
// or on the scan's.
#include "quilldex/scan/entries_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "console/termination.h"
#include "quilldex/processors.h"

namespace qx {

// Reads the chain's FMS files into batches of selected entries, ahead of the scan that takes them.
// Each worker thread parses its own share of the files and queues full batches. take() hands them
// out in file order, so the result does not depend on the thread count. Batches circulate between
// a worker's spare and ready lists under its mutex. With no workers, the same parser runs inside
// take() on the caller's thread.
unsigned default_parse_threads() {
  return std::min(spare_processors(), kMaxParseThreads);
}

// The file stays open between calls until a batch ends with something other than kMore, so the
// caller must repeat the same file until then. A file with exactly kBatch taken entries gives one
// full kMore batch, then an empty one ending in kFile.
void EntryParser::next(std::size_t file, EntryBatch& b) {
  b.entries.clear();
  b.end = EntryBatch::End::kMore;
  b.error = 0;
  if (!open_) {
    if (!in_.open(tab_[file].path, FileKind::kRegular)) {
      b.end = EntryBatch::End::kOpenFailed;
      return;
    }
    open_ = true;
  }
  while (b.entries.size() < kBatch) {
    // Taken before the read, so it is where the line starts.
    const std::int64_t offset = in_.tell();
    std::string_view line = in_.read_piece();
    if (line.empty()) {
      if (in_.error() != 0) {
        b.end = EntryBatch::End::kReadFailed;
        b.error = in_.error();
      } else {
        b.end = EntryBatch::End::kFile;
      }
      break;
    }
    std::string_view body, code;
    if (!sel_.select(line, body, code)) continue;
    const std::int64_t k = index_.find(code);
    if (k < 0) continue;
    // Tested only for lines that are taken: skipped lines may lie beyond the limit.
    if (offset > kMaxLineOffset) {
      b.end = EntryBatch::End::kTooFar;
      break;
    }
    TakenEntry& e = b.entries.emplace_back();
    e.rec.lineoffset = offset;
    e.rec.fmsindex = static_cast<std::int16_t>(file);
    scan_detail::fill_record(body, e.rec);
    e.bucket = static_cast<std::uint32_t>(k);
  }
  if (b.end != EntryBatch::End::kMore) {
    in_.close();
    open_ = false;
  }
}

EntriesAhead::EntriesAhead(const FmsChain& tab, std::size_t files, const scan_detail::Selector& sel,
                           const scan_detail::CodeIndex& index, unsigned threads)
    : tab_(tab), files_(files), own_(tab, sel, index) {
  // No more threads than files: 8 threads for 3 files become 3, and an empty chain gets none.
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, files));
  if (threads == 0) {
    taken_.entries.reserve(EntryParser::kBatch);  // the one batch, parsed when taken
    return;
  }
  // Every batch a thread will fill is made here, so the threads never
  // allocate.
  for (unsigned t = 0; t < threads; ++t) {
    auto w = std::make_unique<Worker>();
    // One more than the queue holds: with at most kAhead - 1 ready and one held by the taker, a
    // spare is left whenever the worker may go on.
    w->spare.resize(kAhead + 1);
    for (EntryBatch& b : w->spare) b.entries.reserve(EntryParser::kBatch);
    parsers_.push_back(std::make_unique<EntryParser>(tab, sel, index));
    workers_.push_back(std::move(w));
  }
  TerminationHeld held;  // the threads start with the terminating signals held back
  try {
    // Started only once both vectors are complete, since the running threads index them.
    for (unsigned t = 0; t < threads; ++t)
      workers_[t]->thread = std::thread([this, t, threads] { work(*workers_[t], t, threads); });
  } catch (const std::system_error&) {
    // Not every thread could start: the files are parsed when taken.
    stop();
    workers_.clear();
    parsers_.clear();
  }
}

EntriesAhead::~EntriesAhead() {
  stop();
}

void EntriesAhead::stop() {
  for (auto& w : workers_) {
    {
      std::lock_guard lock(w->mu);
      w->stopping = true;
    }
    w->room_cv.notify_all();
  }
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
}

// With 3 workers, the second parses files 1, 4, 7 and so on.
void EntriesAhead::work(Worker& w, std::size_t first, std::size_t step) {
  EntryParser& parser = *parsers_[first];
  for (std::size_t file = first; file < files_; file += step) {
    for (;;) {
      EntryBatch b;
      {
        std::unique_lock lock(w.mu);
        w.room_cv.wait(lock, [&] { return w.stopping || w.ready.size() < kAhead; });
        if (w.stopping) return;
        b = std::move(w.spare.back());
        w.spare.pop_back();
      }
      parser.next(file, b);
      // Kept because the batch is moved away below.
      const EntryBatch::End end = b.end;
      {
        std::lock_guard lock(w.mu);
        w.ready.push_back(std::move(b));
      }
      w.ready_cv.notify_one();
      if (end == EntryBatch::End::kMore) continue;
      if (end != EntryBatch::End::kFile) return;  // the scan stops there
      break;
    }
  }
}

void EntriesAhead::give_back() {
  if (!taken_from_) return;
  {
    std::lock_guard lock(taken_from_->mu);
    taken_from_->spare.push_back(std::move(taken_));
  }
  taken_from_->room_cv.notify_one();
  taken_from_ = nullptr;
}

// Files must be taken in ascending order, each to its last batch, and none after a failure, as
// that worker has ended. The batch is valid until the next call.
const EntryBatch& EntriesAhead::take(std::size_t file) {
  if (workers_.empty()) {
    own_.next(file, taken_);
    return taken_;
  }
  give_back();
  Worker& w = *workers_[file % workers_.size()];
  std::unique_lock lock(w.mu);
  w.ready_cv.wait(lock, [&] { return !w.ready.empty(); });
  taken_ = std::move(w.ready.front());
  w.ready.pop_front();
  lock.unlock();
  w.room_cv.notify_one();
  taken_from_ = &w;
  return taken_;
}

}  // namespace qx
