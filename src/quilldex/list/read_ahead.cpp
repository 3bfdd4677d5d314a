// Catalogue lines read ahead of the list by worker threads.
#include "quilldex/list/read_ahead.h"

#include <sched.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "quilldex/fatal_error.h"

namespace qx {

unsigned default_read_threads() {
  cpu_set_t set;
  unsigned cpus = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    cpus = static_cast<unsigned>(CPU_COUNT(&set));
  else
    cpus = std::max(1u, std::thread::hardware_concurrency());
  return std::min(cpus - 1, kMaxReadThreads);
}

ReadAhead::ReadAhead(CatalogueFiles& files, unsigned threads, std::size_t batch)
    : files_(files), batch_(std::max<std::size_t>(batch, 1)), own_walker_(files) {
  // Two batches per worker: each has the next one queued while the list's
  // thread takes the lines of the earliest.
  jobs_.resize(2 * static_cast<std::size_t>(std::max(threads, 1u)));
  threads_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // no more threads: the list's thread reads what they would have
    }
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ReadAhead::work() {
  CatalogueFiles::Walker walker(files_);
  for (;;) {
    Job* job;
    {
      std::unique_lock lock(mu_);
      work_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = queue_.front();
      queue_.pop_front();
    }
    run(*job, walker);
  }
}

void ReadAhead::run(Job& job, CatalogueFiles::Walker& walker) {
  try {
    fill(job, walker);
  } catch (...) {
    job.error = std::current_exception();
  }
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
  auto emit = [&job](std::string_view piece, bool entry) {
    append_output_line(job.text, piece);
    if (job.text.size() > kReadAheadBytes) throw JobFull{};
    job.ends.push_back(static_cast<std::uint32_t>(job.text.size()) | (entry ? kEntry : 0));
  };
  for (const EntryPlace& at : job.places) {
    const std::size_t text = job.text.size(), lines = job.ends.size();
    job.first.push_back(static_cast<std::uint32_t>(lines));
    try {
      walker.walk(at, emit);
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
    return std::all_of(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.done; });
  });
}

void ReadAhead::for_each(std::span<const EntryPlace> places,
                         const std::function<void(std::size_t)>& record,
                         const std::function<void(std::string_view, bool)>& line) {
  // Whatever way this returns, no worker may still read places or write a job.
  struct Drain {
    ReadAhead& r;
    ~Drain() { r.drain(); }
  } drain_on_exit{*this};

  const std::size_t n = places.size();
  std::size_t next = 0;               // first record not yet given to a job
  std::optional<FatalError> failure;  // a file that could not be opened
  std::size_t failed_at = n;          // and the record that needed it
  // Gives the next batch to a job, its files opened here in record order; a
  // batch stops before a record whose file cannot be opened.
  auto start = [&](Job& job) {
    std::size_t end = std::min(n, next + batch_);
    for (std::size_t k = next; k < end; ++k) {
      try {
        files_.open_file(places[k].fmsindex);
      } catch (const FatalError& e) {
        failure = e;
        failed_at = end = k;
      }
    }
    job.places = places.subspan(next, end - next);
    next = end;
    submit(job);
  };
  std::string walked;  // a line of a record walked here, trimmed
  auto trimmed = [&](std::string_view piece, bool entry) {
    walked.clear();
    append_output_line(walked, piece);
    line(walked, entry);
  };

  for (Job& job : jobs_) {
    if (next >= n || failure) break;
    start(job);
  }
  std::size_t j = 0;
  for (std::size_t slot = 0; j < failed_at; slot = (slot + 1) % jobs_.size()) {
    Job& job = jobs_[slot];
    wait_for(job);
    if (job.error) std::rethrow_exception(job.error);
    for (std::size_t r = 0; r < job.read; ++r, ++j) {
      record(j);
      std::size_t from = job.first[r] == 0 ? 0 : job.ends[job.first[r] - 1] & ~kEntry;
      for (std::uint32_t k = job.first[r]; k < job.first[r + 1]; ++k) {
        std::size_t to = job.ends[k] & ~kEntry;
        line(std::string_view(job.text).substr(from, to - from), (job.ends[k] & kEntry) != 0);
        from = to;
      }
    }
    // Records that did not fit the job, walked here.
    for (std::size_t r = job.read; r < job.places.size(); ++r, ++j) {
      record(j);
      FileRecord rec;
      rec.lineoffset = job.places[r].lineoffset;
      rec.fmsindex = job.places[r].fmsindex;
      files_.walk(rec, trimmed);
    }
    if (next < n && !failure) start(job);
  }
  if (failure) throw *failure;
}

}  // namespace qx
