// Catalogue lines read ahead of the list in the order of the files, on worker threads or on the
// list's own.
#include "quilldex/list/read_ahead.h"

#include <algorithm>
#include <bit>
#include <system_error>
#include <utility>

#include "console/termination.h"
#include "quilldex/fatal_error.h"
#include "quilldex/processors.h"

namespace qx {

unsigned default_read_threads() {
  return std::min(spare_processors(), kMaxReadThreads);
}

ReadAhead::ReadAhead(CatalogueFiles& files, unsigned threads, std::size_t batch, std::size_t chunk)
    : files_(files),
      batch_(std::max<std::size_t>(batch, 1)),
      chunk_(std::max<std::size_t>(chunk, 1)),
      own_walker_(files) {
  threads_.reserve(threads);
  active_ = threads;  // before any worker looks
  // A thread starts with its creator's signal mask: the workers never take
  // a terminating signal, so it always lands on the list's thread, which
  // holds it back while the new list is renamed into place.
  TerminationHeld held;
  for (unsigned t = 0; t < threads; ++t) {
    try {
      threads_.emplace_back([this, t] { work(t); });
    } catch (const std::system_error&) {
      break;  // no more threads: the list's thread reads what they would have
    }
  }
}

ReadAhead::~ReadAhead() {
  drain();  // what is queued is not wanted
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned workers_needed(std::chrono::nanoseconds read, std::chrono::nanoseconds handed,
                        unsigned threads) {
  if (threads == 0) return 0;
  if (handed.count() <= 0) return threads;
  const std::int64_t want = (read.count() * 5 / 4 + handed.count() - 1) / handed.count();
  return static_cast<unsigned>(std::clamp<std::int64_t>(want, 1, threads));
}

void ReadAhead::work(unsigned index) {
  CatalogueFiles::Walker walker(files_);
  for (;;) {
    Job* job;
    {
      std::unique_lock lock(mu_);
      work_cv_.wait(lock, [&] { return stopping_ || (index < active_ && !queue_.empty()); });
      if (index >= active_ || queue_.empty()) return;  // stopping
      job = queue_.front();
      queue_.pop_front();
    }
    run(*job, walker);
  }
}

void ReadAhead::run(Job& job, CatalogueFiles::Walker& walker) {
  const auto start = std::chrono::steady_clock::now();
  try {
    fill(job, walker);
  } catch (...) {
    job.error = std::current_exception();
  }
  job.took = std::chrono::steady_clock::now() - start;
  {
    std::lock_guard lock(mu_);
    job.done = true;
  }
  done_cv_.notify_all();
}

namespace {
struct JobFull {};  // ends the walk of a record that does not fit its job
}  // namespace

void ReadAhead::fill(Job& job, CatalogueFiles::Walker& walker) {
  job.text.clear();
  job.ends.clear();
  job.first.clear();
  job.read = 0;
  walker.forget();  // the files as they are now
  auto emit = [&job](std::string_view piece, bool entry) {
    append_output_line(job.text, piece);
    if (job.text.size() > kReadAheadBytes) throw JobFull{};
    job.ends.push_back(static_cast<std::uint32_t>(job.text.size()) | (entry ? kEntry : 0));
  };
  const std::span<const EntryPlace> at = job.places;
  const auto window = static_cast<std::int64_t>(files_.window());
  std::size_t run_end = 0;  // the records before it share one fetch
  std::int64_t span_end = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (k >= run_end) {
      // The records of one file that follow closely: one read for them all.
      std::size_t j = k + 1;
      while (j < at.size() && at[j].fmsindex == at[k].fmsindex &&
             std::int64_t{at[j].lineoffset} - at[j - 1].lineoffset < kSpanGap &&
             std::int64_t{at[j].lineoffset} + window - at[k].lineoffset <= kSpanMax)
        ++j;
      run_end = j;
      span_end = std::int64_t{at[j - 1].lineoffset} + window;
    }
    const std::size_t text = job.text.size(), lines = job.ends.size();
    job.first.push_back(static_cast<std::uint32_t>(lines));
    try {
      walker.walk(at[k], span_end, emit);
    } catch (const JobFull&) {
      job.text.resize(text);
      job.ends.resize(lines);
      job.first.pop_back();
      break;
    }
    ++job.read;
  }
  job.first.push_back(static_cast<std::uint32_t>(job.ends.size()));
}

std::span<const std::uint32_t> FileOrder::sort(std::span<const EntryPlace> places) {
  const std::size_t m = places.size();
  order_.resize(m);
  std::int64_t max_offset = 0;
  int max_file = 0;
  bool negative = false;
  for (const EntryPlace& p : places) {
    max_offset = std::max(max_offset, p.lineoffset);
    max_file = std::max<int>(max_file, p.fmsindex);
    negative |= p.lineoffset < 0 || p.fmsindex < 0;
  }
  const int offset_bits = std::bit_width(static_cast<std::uint64_t>(max_offset));
  const int bits = offset_bits + std::bit_width(static_cast<unsigned>(max_file));
  if (negative || bits > 64) {  // no record gives such places; compared as they are
    for (std::size_t i = 0; i < m; ++i) order_[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
      const EntryPlace &x = places[a], &y = places[b];
      return x.fmsindex != y.fmsindex ? x.fmsindex < y.fmsindex : x.lineoffset < y.lineoffset;
    });
    return order_;
  }
  // The file above the offset in one key, sorted a digit at a time from
  // the lowest (each pass stable, so ties stay in the given order) over the
  // bits the keys use.
  constexpr int kDigitBits = 11;
  constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
  keys_.resize(m);
  spare_.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    const EntryPlace& p = places[i];
    const std::uint64_t file = static_cast<std::uint64_t>(p.fmsindex);
    keys_[i] = {file << offset_bits | static_cast<std::uint64_t>(p.lineoffset),
                static_cast<std::uint32_t>(i)};
  }
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    std::size_t count[kDigits] = {};
    for (const Keyed& k : keys_) ++count[(k.key >> shift) & (kDigits - 1)];
    if (count[(keys_.empty() ? 0 : keys_[0].key >> shift) & (kDigits - 1)] == m) continue;
    std::size_t at = 0;
    for (std::size_t& c : count) at += std::exchange(c, at);
    for (const Keyed& k : keys_) spare_[count[(k.key >> shift) & (kDigits - 1)]++] = k;
    keys_.swap(spare_);
  }
  for (std::size_t i = 0; i < m; ++i) order_[i] = keys_[i].index;
  return order_;
}

void ReadAhead::submit(Job& job) {
  {
    std::lock_guard lock(mu_);
    job.done = false;
    job.error = nullptr;
    queue_.push_back(&job);
  }
  work_cv_.notify_one();
}

void ReadAhead::wait_for(const Job& job) {
  std::unique_lock lock(mu_);
  while (!job.done) {
    // Rather than wait, this thread reads the next batch not yet taken.
    if (!queue_.empty()) {
      Job* next = queue_.front();
      queue_.pop_front();
      lock.unlock();
      run(*next, own_walker_);
      lock.lock();
      continue;
    }
    done_cv_.wait(lock);
  }
}

void ReadAhead::drain() {
  std::unique_lock lock(mu_);
  for (Job* job : queue_) job->done = true;
  queue_.clear();
  done_cv_.wait(lock, [this] {
    for (const Chunk& c : chunks_)
      for (std::size_t i = 0; i < c.used; ++i)
        if (!c.jobs[i].done) return false;
    return true;
  });
}

void ReadAhead::reset() {
  drain();
  {
    std::lock_guard lock(mu_);
    active_ = static_cast<unsigned>(threads_.size());
  }
  sections_.clear();
  unread_.clear();
  queued_ = next_ = given_ = 0;
  started_ = 0;
  cur_ = 0;
  failure_.reset();
}

void ReadAhead::queue(SortedPlaces places) {
  const std::size_t n = places.left();
  sections_.push_back(n);
  if (n > 0) {
    try {
      unread_.push_back(std::move(places));
    } catch (...) {
      sections_.pop_back();
      throw;
    }
  }
  queued_ += n;
}

bool ReadAhead::begin_chunk(Chunk& chunk) {
  if (next_ >= queued_ || failure_) return false;
  const std::size_t want = std::min(chunk_, queued_ - next_);
  chunk.given.clear();
  while (chunk.given.size() < want) {
    SortedPlaces& from = unread_.front();
    const std::size_t had = chunk.given.size();
    from.take(want - had, chunk.given);
    if (from.left() == 0) unread_.pop_front();
    for (std::size_t k = had; k < chunk.given.size(); ++k) {
      try {
        files_.open_file(chunk.given[k].fmsindex);
      } catch (const FatalError& e) {
        failure_ = e;
        chunk.given.resize(k);
        break;
      }
    }
    if (failure_) break;
  }
  const std::size_t m = chunk.given.size();
  chunk.begin = next_;
  chunk.end = next_ + m;
  next_ = chunk.end;
  std::span<const std::uint32_t> order = chunk.order.sort(chunk.given);
  chunk.by_file.resize(m);
  chunk.where.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    chunk.by_file[i] = chunk.given[order[i]];
    chunk.where[order[i]] = static_cast<std::uint32_t>(i);
  }
  chunk.used = (m + batch_ - 1) / batch_;
  if (chunk.jobs.size() < chunk.used) chunk.jobs.resize(chunk.used);
  for (std::size_t i = 0; i < chunk.used; ++i) {
    Job& job = chunk.jobs[i];
    job.places = std::span<const EntryPlace>(chunk.by_file)
                     .subspan(i * batch_, std::min(batch_, m - i * batch_));
    submit(job);
  }
  return true;
}

bool ReadAhead::reach(std::size_t g) {
  if (started_ > 0 && g < chunks_[cur_].end) return true;
  if (started_ == 2) {  // the chunk read meanwhile is next
    // The chunk just handed over tells how many workers the one after the
    // next needs (the first two, while there is nothing to go by, get all).
    const Chunk& done = chunks_[cur_];
    std::chrono::nanoseconds read{};
    for (std::size_t i = 0; i < done.used; ++i) read += done.jobs[i].took;
    const unsigned need = workers_needed(read, std::chrono::steady_clock::now() - handed_from_,
                                         static_cast<unsigned>(threads_.size()));
    {
      std::lock_guard lock(mu_);
      active_ = need;
    }
    cur_ = 1 - cur_;
    started_ = 1;
  } else {
    started_ = 0;
  }
  if (started_ == 0) {
    if (!begin_chunk(chunks_[cur_])) return false;
    started_ = 1;
  }
  if (g >= chunks_[cur_].end) return false;          // an empty chunk, stopped at a failure
  if (begin_chunk(chunks_[1 - cur_])) started_ = 2;  // read while this one is handed over
  Chunk& chunk = chunks_[cur_];
  for (std::size_t i = 0; i < chunk.used; ++i) {
    wait_for(chunk.jobs[i]);
    if (chunk.jobs[i].error) std::rethrow_exception(chunk.jobs[i].error);
  }
  handed_from_ = std::chrono::steady_clock::now();
  return true;
}

void ReadAhead::prefetch(const Chunk& chunk, std::size_t i) const {
  const std::size_t m = chunk.end - chunk.begin;
  // Two steps, each one ahead of what it needs: where the record after
  // next keeps its lines, then the lines of the next one.
  if (i + kPrefetchAhead < m) {
    const std::uint32_t at = chunk.where[i + kPrefetchAhead];
    __builtin_prefetch(&chunk.jobs[at / batch_].first[at % batch_]);
  }
  if (i >= m) return;
  const std::uint32_t at = chunk.where[i];
  const Job& job = chunk.jobs[at / batch_];
  const std::size_t r = at % batch_;
  if (r >= job.read) return;
  __builtin_prefetch(job.ends.data() + job.first[r]);
  const std::size_t from = job.first[r] == 0 ? 0 : job.ends[job.first[r] - 1] & ~kEntry;
  const std::size_t bytes = std::min(kPrefetchBytes, job.text.size() - from);
  for (std::size_t b = 0; b < bytes; b += 64) __builtin_prefetch(job.text.data() + from + b);
}

void ReadAhead::for_each(const std::function<void(std::size_t, EntryPlace)>& record,
                         const std::function<void(std::string_view, bool)>& line) {
  if (sections_.empty()) return;
  // Any way but a normal return leaves no worker reading and nothing queued.
  struct Reset {
    ReadAhead& r;
    bool armed = true;
    ~Reset() {
      if (armed) r.reset();
    }
  } reset_on_failure{*this};

  // What was queued since the last chunk began is read meanwhile.
  if (started_ == 1 && begin_chunk(chunks_[1 - cur_])) started_ = 2;
  std::string walked;  // a line of a record walked here, trimmed
  auto trimmed = [&](std::string_view piece, bool entry) {
    walked.clear();
    append_output_line(walked, piece);
    line(walked, entry);
  };
  const std::size_t base = given_, n = sections_.front();
  for (std::size_t g = base; g < base + n; ++g) {
    if (!reach(g)) throw *failure_;
    const Chunk& chunk = chunks_[cur_];
    const std::size_t i = g - chunk.begin;
    record(g - base, chunk.given[i]);
    prefetch(chunk, i + kPrefetchAhead);
    const std::uint32_t at = chunk.where[i];
    const Job& job = chunk.jobs[at / batch_];
    const std::size_t r = at % batch_;
    if (r >= job.read) {  // did not fit its job: walked here
      FileRecord rec;
      rec.lineoffset = chunk.given[i].lineoffset;
      rec.fmsindex = chunk.given[i].fmsindex;
      files_.walk(rec, trimmed);
      continue;
    }
    std::size_t from = job.first[r] == 0 ? 0 : job.ends[job.first[r] - 1] & ~kEntry;
    for (std::uint32_t k = job.first[r]; k < job.first[r + 1]; ++k) {
      std::size_t to = job.ends[k] & ~kEntry;
      line(std::string_view(job.text).substr(from, to - from), (job.ends[k] & kEntry) != 0);
      from = to;
    }
  }
  given_ += n;
  sections_.pop_front();
  reset_on_failure.armed = false;
}

}  // namespace qx
