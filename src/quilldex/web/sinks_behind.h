// Sinks that run behind the list's walk, each on a RunAhead of its own:
// every block the walk hands over is copied once into a batch shared by all
// the sinks, and each batch is replayed to each sink by a job of that sink's
// RunAhead. One worker runs a sink's jobs in the order they were queued and
// they are waited for in that order, so a sink has its blocks in order and
// never two at once, while each sink keeps its own pace a few batches
// behind the walk. A batch is filled again only once every sink has
// replayed it, so a few batches are all the memory however large the
// catalogue. The totals are the walk's last block: each sink's own finish
// (its sync) follows them in the same job. A sink's failure reaches the
// walk when its batch is waited for (a few hand-overs later, the sink's
// later jobs doing nothing), or at finish. A sink without a worker (one
// processor) has its jobs run on the walk's thread as they are waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quilldex/list/list_sink.h"
#include "quilldex/run_ahead.h"

namespace qx {

class SinksBehind final : public ListSink {
 public:
  // workers: how many of the sinks (the first ones) have a worker thread;
  // 0 runs every job on the caller's.
  SinksBehind(std::vector<std::unique_ptr<ListSink>> sinks, unsigned workers);
  // Drops the jobs not begun: the sinks go, uncommitted unless committed.
  ~SinksBehind() override = default;
  SinksBehind(const SinksBehind&) = delete;
  SinksBehind& operator=(const SinksBehind&) = delete;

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
  // Commits the sinks in order on the caller's thread (every job is done
  // by then) and throws what the first failing one threw; then lets go of
  // each in a job of its own, which is not waited for (what a sink lets go
  // of is the old file its commit replaced, whose blocks are freed as it
  // closes: that goes while the run does the rest).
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
    std::vector<Directory> dirs;         // of the kSection events, in order
    bool last = false;                   // the sinks finish after it
    std::vector<RunAhead::Ticket> jobs;  // each sink's, while handed over
    void clear();
  };
  struct Lane {
    Lane(std::unique_ptr<ListSink> s, unsigned workers) : sink(std::move(s)), jobs(workers) {}
    std::unique_ptr<ListSink> sink;
    bool begun = false;   // the sink has had begin (in its first job)
    bool failed = false;  // a job of the sink threw: its later ones do nothing
    RunAhead jobs;        // after the sink: its jobs go before it
  };

  void add(const Event& ev, std::string_view text, std::string_view more = {});
  void hand_over(bool last);  // the batch being filled to the sinks' jobs
  void replay(Lane& lane, const Batch& b);
  void wait_oldest();  // the oldest batch handed over, replayed by every sink
  // Waits for each sink's job in turn, keeping the first failure; then
  // throws it, if there is one.
  void wait_jobs(const std::vector<RunAhead::Ticket>& jobs);

  std::string title_;
  RunClock clock_;
  FmsChain chain_;
  SortOrder order_ = SortOrder::kName;
  static constexpr std::size_t kBatches = 5;  // one being filled, the others handed over
  Batch batches_[kBatches];
  std::uint64_t handed_ = 0;  // batches handed over; the next is filled in handed_ % kBatches
  std::uint64_t waited_ = 0;  // of them, replayed by every sink and waited for
  bool handed_last_ = false;
  std::exception_ptr failed_;  // the first failure, kept for every later call
  // Last: they go first, their jobs (which use all the above) dropped or
  // done. In the sinks' order; never moved once jobs use them.
  std::deque<Lane> lanes_;
};

}  // namespace qx
