// Reading the list's catalogue lines ahead of it, in the order of the
// files. In list order every record needs one small random read of its FMS
// file, and that read (system call, page-cache lookup, a copy from a cold
// page) is most of the list's cost. So the records are taken in chunks of
// the list's order; each chunk is read in the order of the files and
// offsets, where entries close together in a file come with one read of the
// span that holds them all; the lines are kept, and then handed over in the
// list's order. Sections are queued ahead of the one handed over, and a
// chunk runs on from one section into the next: a chunk of many records is
// denser in the files (more entries share a read), and the next section is
// read while this one is written. Worker threads read the batches of a
// chunk while the list's own thread hands over the chunk before, and reads
// a batch itself rather than wait for one; without workers it reads them
// all.
//
// Each reader walks the records of a batch through windows of its own over
// the files the list's thread opened, so the lines are those of
// CatalogueFiles::walk, trimmed as the list wants them. A batch holds at
// most kReadAheadBytes of lines (and one more line); the records that do
// not fit, rare with lines of 80 characters, are walked on the list's
// thread as they come. Files are opened on the list's thread in record
// order, so a file that cannot be opened ends the run at the record that
// needs it, after every record before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quilldex/fatal_error.h"
#include "quilldex/list/catalogue_lines.h"
#include "quilldex/list/section_sort.h"

namespace qx {

inline constexpr std::size_t kReadAheadBatch = 256;         // records per job
inline constexpr std::size_t kReadAheadBytes = 256u << 10;  // of lines held per job
inline constexpr std::size_t kReadAheadChunk = 16384;       // records read in file order at once
// Entries of one file whose lines start less than kSpanGap bytes apart are
// fetched with one read, of at most kSpanMax bytes.
inline constexpr std::int64_t kSpanGap = 4 << 10;
inline constexpr std::int64_t kSpanMax = 32 << 10;
inline constexpr unsigned kMaxReadThreads = 4;

// Worker threads for this machine: one per processor this process may run
// on beyond the first, at most kMaxReadThreads; 0 on a single processor.
unsigned default_read_threads();

// Workers to read the next chunk, of at most threads: as many as read a
// chunk in the time the list's thread takes to hand one over (read: the
// processor time its batches took, handed: the wall time of its handover),
// with a margin. More would not make the list sooner, only cost processor
// time: workers running at once each read slower.
unsigned workers_needed(std::chrono::nanoseconds read, std::chrono::nanoseconds handed,
                        unsigned threads);

// Sorts places by file and then offset, places that are equal in their
// given order, and keeps its buffers from one sort to the next. A stable
// radix sort over the bits the places use: the places of a chunk come in
// the list's order, random with respect to the files, and a sort that
// compares them mispredicts a branch at almost every step.
class FileOrder {
 public:
  // The indices of places in that order; valid until the next sort.
  std::span<const std::uint32_t> sort(std::span<const EntryPlace> places);

 private:
  struct Keyed {
    std::uint64_t key;  // the file above the offset
    std::uint32_t index;
  };
  std::vector<Keyed> keys_, spare_;
  std::vector<std::uint32_t> order_;
};

class ReadAhead {
 public:
  // threads: workers, none when 0 (or when none can be started), and then
  // the list's thread reads every batch itself; batch >= 1 records per job;
  // chunk >= 1 records read in the order of the files at once.
  ReadAhead(CatalogueFiles& files, unsigned threads, std::size_t batch = kReadAheadBatch,
            std::size_t chunk = kReadAheadChunk);
  ~ReadAhead();  // ends and joins the workers
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Queues a section's places, to be handed over after those queued
  // before; reading them may start at once. They are taken from it a chunk
  // at a time, as each chunk begins.
  void queue(SortedPlaces places);
  // Records queued and not yet in a chunk: while fewer than a chunk, a
  // section queued now makes the next chunk denser.
  std::size_t unread() const { return queued_ - next_; }
  // Hands over the first queued section not yet handed over: on this thread
  // and in order, calls record(j, place) before the lines of its record j and
  // line(text, entry) for each of that record's output lines (trimmed, its
  // LF included; entry for the entry line). Fails as
  // CatalogueFiles::open_file at the first record whose file cannot be
  // opened, once every record before it has been given. When a callback
  // throws, or a walk does (out of memory), the exception leaves here after
  // the workers have let go, and every queued section is dropped.
  void for_each(const std::function<void(std::size_t, EntryPlace)>& record,
                const std::function<void(std::string_view, bool)>& line);

 private:
  struct Job {
    std::span<const EntryPlace> places;  // in the order of the files
    std::string text;                    // the lines of the batch, back to back
    std::vector<std::uint32_t> ends;     // end of each line in text, with kEntry
    std::vector<std::uint32_t> first;  // index in ends of each record's first line, then the count
    std::size_t read = 0;              // records read; the rest did not fit
    std::exception_ptr error;
    std::chrono::nanoseconds took{};  // reading it
    bool done = true;
  };
  // Records [begin, end) of the queued records, read in the order of the
  // files.
  struct Chunk {
    std::size_t begin = 0, end = 0;
    std::vector<EntryPlace> given;     // the records in the list's order
    FileOrder order;                   // sorts the chunk's records by file and offset
    std::vector<EntryPlace> by_file;   // the records sorted by file and offset
    std::vector<std::uint32_t> where;  // for each record of given, its place in by_file
    std::vector<Job> jobs;             // batches of by_file; never resized while queued
    std::size_t used = 0;              // jobs in use
  };

  static constexpr std::uint32_t kEntry = 0x80000000u;  // flag on a line's end

  void work(unsigned index);  // worker index takes jobs while index < active_
  void run(Job& job, CatalogueFiles::Walker& walker);  // fills it and marks it done
  void fill(Job& job, CatalogueFiles::Walker& walker);
  void submit(Job& job);
  // Waits until the job is done, reading queued batches meanwhile.
  void wait_for(const Job& job);
  // The lines of a chunk's record i were written by the thread that read
  // them, so they are far from this thread's cache: handing over record g,
  // the lines of record g + kPrefetchAhead are asked for, which hides that
  // wait behind the records between.
  static constexpr std::size_t kPrefetchAhead = 4;
  static constexpr std::size_t kPrefetchBytes = 256;  // of a record's lines
  void prefetch(const Chunk& chunk, std::size_t i) const;
  void drain();  // drops queued jobs and waits for those running
  void reset();  // drains and drops every queued section and chunk
  // Takes the next records not yet in a chunk into one, its files opened
  // here in record order, sorts them by file and offset and queues its
  // batches. A chunk stops before a record whose file cannot be opened.
  // False when there are none.
  bool begin_chunk(Chunk& chunk);
  // Makes chunks_[cur_] the chunk that holds record g, every batch read,
  // the chunk after it started meanwhile. False when no chunk holds it: the
  // record whose file could not be opened.
  bool reach(std::size_t g);

  CatalogueFiles& files_;
  std::size_t batch_;
  std::size_t chunk_;
  CatalogueFiles::Walker own_walker_;  // for batches this thread reads itself
  Chunk chunks_[2];                    // the one handed over and the one read meanwhile
  // The queued records in one sequence: sections_ holds the size of each
  // section not yet handed over (the first from given_ on), unread_ the
  // places not yet in a chunk.
  std::deque<std::size_t> sections_;
  std::deque<SortedPlaces> unread_;
  std::size_t queued_ = 0;  // records queued
  std::size_t next_ = 0;    // first record not yet in a chunk
  std::size_t given_ = 0;   // first record not yet handed over
  unsigned started_ = 0;    // chunks started: none, chunks_[cur_], or it and the other
  std::size_t cur_ = 0;
  std::optional<FatalError> failure_;  // a file that could not be opened, at record next_
  std::mutex mu_;
  std::condition_variable work_cv_;  // a job queued, or stopping
  std::condition_variable done_cv_;  // a job done
  std::deque<Job*> queue_;
  bool stopping_ = false;
  unsigned active_ = 0;                                // workers that take jobs
  std::chrono::steady_clock::time_point handed_from_;  // the current chunk's handover began
  std::vector<std::thread> threads_;
};

}  // namespace qx
