// Reading a section's catalogue lines ahead of the list on worker threads.
// In list order every record needs one small random read of its FMS file,
// and that read (system call, page-cache lookup, a copy from a cold page) is
// most of the list's cost; several threads make those reads at once while
// the list's own thread queues and writes the lines already read, and reads
// a batch itself rather than wait for one.
//
// Each worker walks the records of a batch through windows of its own over
// the files the list's thread opened, so the lines are those of
// CatalogueFiles::walk, trimmed as the list wants them, and handed over in
// record order. A batch holds at most kReadAheadBytes of lines (and one
// more line); the records that do not fit, rare with lines of 80
// characters, are walked on the list's thread as they come. Files are
// opened on the list's thread in record order, so a file that cannot be
// opened ends the run at the record that needs it, after every record
// before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quilldex/list/catalogue_lines.h"

namespace qx {

inline constexpr std::size_t kReadAheadBatch = 256;         // records per job
inline constexpr std::size_t kReadAheadBytes = 256u << 10;  // of lines held per job
inline constexpr unsigned kMaxReadThreads = 4;

// Worker threads for this machine: one per processor this process may run
// on beyond the first, at most kMaxReadThreads; 0 on a single processor.
unsigned default_read_threads();

class ReadAhead {
 public:
  // threads: workers, none when 0 (or when none can be started), and then
  // the list's thread reads every batch itself; batch >= 1 records per job.
  ReadAhead(CatalogueFiles& files, unsigned threads, std::size_t batch = kReadAheadBatch);
  ~ReadAhead();  // ends and joins the workers
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Reads the records at places and, on this thread and in order, calls
  // record(j) before the lines of record j and line(text, entry) for each
  // of its output lines (trimmed, its LF included; entry for the entry
  // line). Fails as CatalogueFiles::open_file at the first record whose
  // file cannot be opened, once every record before it has been given.
  // When a callback throws, or a walk does (out of memory), the exception
  // leaves here after the workers have let go of places.
  void for_each(std::span<const EntryPlace> places, const std::function<void(std::size_t)>& record,
                const std::function<void(std::string_view, bool)>& line);

 private:
  struct Job {
    std::span<const EntryPlace> places;
    std::string text;                  // the lines of the batch, back to back
    std::vector<std::uint32_t> ends;   // end of each line in text, with kEntry
    std::vector<std::uint32_t> first;  // index in ends of each record's first line, then the count
    std::size_t read = 0;              // records read; the rest did not fit
    std::exception_ptr error;
    bool done = true;
  };

  static constexpr std::uint32_t kEntry = 0x80000000u;  // flag on a line's end

  void work();
  void run(Job& job, CatalogueFiles::Walker& walker);  // fills it and marks it done
  void fill(Job& job, CatalogueFiles::Walker& walker);
  void submit(Job& job);
  // Waits until the job is done, reading queued batches meanwhile.
  void wait_for(const Job& job);
  void drain();  // drops queued jobs and waits for those running

  CatalogueFiles& files_;
  std::size_t batch_;
  CatalogueFiles::Walker own_walker_;  // for batches this thread reads itself
  std::vector<Job> jobs_;              // the ring of batches in flight
  std::mutex mu_;
  std::condition_variable work_cv_;  // a job queued, or stopping
  std::condition_variable done_cv_;  // a job done
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qx
