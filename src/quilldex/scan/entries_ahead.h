// The taken entries of the FMS files, parsed into file records a batch at a
// time. Reading and parsing the files is most of the scan, and the files of
// a chain do not depend on each other, so with processors to spare each is
// parsed on a thread of its own, a few batches ahead of the scan, which
// still takes the batches file by file in the chain's order: the records,
// the flushes and every failure come exactly as one pass would give them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "quilldex/records.h"
#include "quilldex/scan/scan.h"
#include "textfile/text_reader.h"

namespace qx {

inline constexpr unsigned kMaxParseThreads = 4;

// Threads for the scan's parsing: one per processor of the process beyond
// the first, at most kMaxParseThreads; 0 on a single processor.
unsigned default_parse_threads();

// A taken entry: its record and the bucket of its code.
struct TakenEntry {
  FileRecord rec;
  std::uint32_t bucket = 0;
};

// A run of one file's taken entries, and what follows it.
struct EntryBatch {
  enum class End {
    kMore,        // more of the file follows
    kFile,        // the file ends here
    kOpenFailed,  // the file could not be opened (no entries)
    kReadFailed,  // a read failed here, with error
    kTooFar,      // the next taken entry stands past kMaxLineOffset
  };
  std::vector<TakenEntry> entries;
  End end = End::kMore;
  int error = 0;
};

// Parses the files of a chain one after the other into batches.
class EntryParser {
 public:
  static constexpr std::size_t kBatch = 4096;  // entries a batch

  EntryParser(const FmsChain& tab, const scan_detail::Selector& sel,
              const scan_detail::CodeIndex& index)
      : tab_(tab), sel_(sel), index_(index) {}
  // The next batch of file (which is the file of the batch before, until
  // that ended it) into b, whose entries have room for kBatch.
  void next(std::size_t file, EntryBatch& b);

 private:
  const FmsChain& tab_;
  const scan_detail::Selector& sel_;
  const scan_detail::CodeIndex& index_;
  TextReader in_;
  bool open_ = false;
};

// The batches of the first files of tab, taken in order: on up to threads
// threads of their own (thread t parses files t, t + threads, ...), or
// each when it is taken.
class EntriesAhead {
 public:
  EntriesAhead(const FmsChain& tab, std::size_t files, const scan_detail::Selector& sel,
               const scan_detail::CodeIndex& index, unsigned threads);
  ~EntriesAhead();  // stops and joins the threads
  EntriesAhead(const EntriesAhead&) = delete;
  EntriesAhead& operator=(const EntriesAhead&) = delete;

  // The next batch of file: every file in order, each up to the batch that
  // ends it. Valid until the next call.
  const EntryBatch& take(std::size_t file);

 private:
  static constexpr std::size_t kAhead = 4;  // batches a thread keeps ready
  struct Worker {
    std::mutex mu;
    std::condition_variable ready_cv;  // a batch ready
    std::condition_variable room_cv;   // a batch taken, or stopping
    std::deque<EntryBatch> ready;
    std::vector<EntryBatch> spare;  // kAhead + 1 in all with the ready ones and the one taken
    bool stopping = false;
    std::thread thread;
  };
  // Parses files first, first + step, ... into w's batches.
  void work(Worker& w, std::size_t first, std::size_t step);
  void stop();       // stops and joins the threads that started
  void give_back();  // the batch taken last to its worker

  const FmsChain& tab_;
  std::size_t files_;
  EntryParser own_;  // without threads
  std::vector<std::unique_ptr<EntryParser>> parsers_;
  std::vector<std::unique_ptr<Worker>> workers_;
  EntryBatch taken_;
  Worker* taken_from_ = nullptr;
};

}  // namespace qx
