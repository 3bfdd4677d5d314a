// Sinks whose work is moved off the list's walk, each onto a thread of its
// own: every block the walk hands over is copied once into a batch, and
// each sink's thread hands the batches to its sink in order, so rendering
// and writing the web renditions overlap with the walk instead of adding
// to it. At most a few batches wait for a thread, so memory stays bounded
// however large the catalogue. The totals are the walk's last block: each
// sink's own finish (its sync) follows them on its thread at once. A
// failure of a sink on its thread reaches the walk at its next hand-over,
// or at finish. On a single processor, or when no thread can be started,
// the blocks go to the sinks directly, in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quilldex/list/list_sink.h"

namespace qx {

class SinkThreads : public ListSink {
 public:
  // threaded false: every block goes to the sinks on the caller's thread.
  SinkThreads(std::vector<std::unique_ptr<ListSink>> sinks, bool threaded);
  ~SinkThreads() override;  // stops the threads; the sinks go with them, uncommitted
  SinkThreads(const SinkThreads&) = delete;
  SinkThreads& operator=(const SinkThreads&) = delete;

  void begin(const ListStart& start) override;
  void header_text(std::string_view text) override;
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override;
  void entry(const ListEntry& e) override;
  void end_section() override;
  void footer_text(std::string_view text) override;
  void totals(std::int64_t files, std::int64_t bytes) override;
  // Waits until every sink has had every block and finished; throws what
  // the first of them (in their order) threw.
  void finish() override;
  // Commits the sinks, each on its thread (at once), or in order on the
  // caller's; throws what the first of them threw.
  void commit() override;

 private:
  enum class Kind : std::uint8_t { kHeader, kSection, kEntry, kEndSection, kFooter, kTotals };
  struct Event {
    Kind kind;
    std::int32_t size = 0, datekey = 0;
    std::uint32_t len = 0;  // text in the arena: header or footer text, an entry's name
    std::size_t at = 0;     // where the text begins; an entry's lines follow its name
    std::size_t lines = 0;  // an entry's lines
    std::size_t fms_index = 0;
    std::int64_t a = 0, b = 0;  // a section's counts; an entry's offset in a
  };
  struct Batch {
    std::vector<Event> events;
    std::string arena;
    std::vector<Directory> dirs;  // of the kSection events, in order
    bool last = false;            // the sinks finish after it
    std::size_t users = 0;        // threads yet to replay it
  };
  struct Worker {
    std::unique_ptr<ListSink> sink;
    std::deque<std::shared_ptr<Batch>> queue;
    bool done = false;       // finished the sink, or gave up
    bool committed = false;  // committed the sink, or failed to
    std::exception_ptr error;
    std::thread thread;
  };

  void add(const Event& ev, std::string_view text, std::string_view more = {});
  void hand_over(bool last);  // the current batch to the threads, or to the sinks
  void replay(ListSink& sink, const Batch& b);
  void work(Worker& w);
  bool threaded() const { return !workers_.empty() && workers_.front().thread.joinable(); }

  std::string title_;
  RunClock clock_;
  FmsChain chain_;
  SortOrder order_ = SortOrder::kName;
  std::shared_ptr<Batch> current_;
  bool handed_last_ = false;

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Batch>> spare_;  // replayed by every thread, memory kept
  bool stopping_ = false;
  bool committing_ = false;
  std::deque<Worker> workers_;  // in the sinks' order; never moved once threads run
};

}  // namespace qx
