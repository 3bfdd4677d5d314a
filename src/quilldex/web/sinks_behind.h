// Sinks that run behind the list's walk, as jobs of a RunAhead: every
// block the walk hands over is copied once into a batch shared by all the
// sinks, and each batch is replayed to each sink by a job of its own, so
// rendering and writing the web renditions overlap with the walk instead of
// adding to it. A sink has one job at a time: its next batch is handed
// over only once it has replayed the one before, so its blocks come in
// order, never two at once, and two batches (one being filled, one being
// replayed) are all the memory however large the catalogue. The totals
// are the walk's last block: each sink's own finish (its sync) follows
// them in the same job. A sink's failure reaches the walk at its next
// hand-over, or at finish. With no workers (one processor) each job runs
// on the walk's thread when the next batch is handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/list/list_sink.h"
#include "quilldex/run_ahead.h"

namespace qx {

class SinksBehind final : public ListSink {
 public:
  // workers: the RunAhead's threads; 0 runs every job on the caller's.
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
  // Commits the sinks, each in a job, and throws what the first of them
  // threw; then lets go of each in a job of its own, which is not waited
  // for (what a sink lets go of is the old file its commit replaced, whose
  // blocks are freed as it closes: that goes while the run does the rest).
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
    void clear();
  };
  struct Lane {
    std::unique_ptr<ListSink> sink;
    bool begun = false;  // the sink has had begin (in its first job)
    RunAhead::Ticket job = 0;
    bool pending = false;  // job not waited for yet
  };

  void add(const Event& ev, std::string_view text, std::string_view more = {});
  void hand_over(bool last);  // the batch being filled to the sinks' jobs
  void replay(Lane& lane, const Batch& b);
  void push(Lane& lane, std::function<void()> job);
  void wait_all();  // for every lane's job, then throws the first failure

  std::string title_;
  RunClock clock_;
  FmsChain chain_;
  SortOrder order_ = SortOrder::kName;
  Batch batches_[2];
  std::size_t filling_ = 0;  // the batch the walk fills; the other is replayed
  bool handed_last_ = false;
  std::exception_ptr failed_;  // the first failure, kept for every later call
  std::vector<Lane> lanes_;    // in the sinks' order
  // Last: it goes first, its jobs (which use all the above) dropped or done.
  RunAhead jobs_;
};

}  // namespace qx
