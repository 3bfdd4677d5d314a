// Replaying the walk's blocks to the outputs behind it, a shared batch at a
// time, through an ordered queue of each output.
#include "quilldex/list/outputs_behind.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quilldex/ordered_queue.h"

namespace qx {
namespace {

constexpr std::size_t kBatchBytes = 256 * 1024;  // text gathered before a hand-over
constexpr std::size_t kBatchEvents = 4096;
// Batches held in each output's queue, beside the one it replays: enough
// for the walk to go on while an output spends a while on one block (the
// new-files list sorts a section at its end), at a few MiB each.
constexpr std::size_t kBatchesHeld = 32;

enum class Kind : std::uint8_t { kBegin, kHeader, kSection, kEntry, kEndSection, kFooter, kTotals };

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
  bool last = false;            // the outputs finish after it
  bool let_go = false;          // no events: the outputs, committed, are let go of
};
using Handed = std::shared_ptr<const Batch>;

// The batches not in use, kept for the next to be filled: a batch is let
// go of by whichever thread replayed it last, and the memory is used again
// as it stands instead of being given back and faulted in anew.
class BatchStore {
 public:
  std::shared_ptr<Batch> take() {
    std::unique_ptr<Batch> b;
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        b = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (!b) {
      b = std::make_unique<Batch>();
      b->events.reserve(kBatchEvents);
      b->arena.reserve(kBatchBytes + kBatchBytes / 4);  // the last block appended goes past it
    }
    return std::shared_ptr<Batch>(b.release(), [this](Batch* gone) { give_back(gone); });
  }

 private:
  void give_back(Batch* b) {
    std::unique_ptr<Batch> kept(b);
    kept->events.clear();
    kept->arena.clear();
    kept->dirs.clear();
    kept->last = kept->let_go = false;
    std::lock_guard lock(mu_);
    free_.push_back(std::move(kept));
  }

  std::mutex mu_;
  std::vector<std::unique_ptr<Batch>> free_;
};

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

class OutputsBehind final : public ListSink {
 public:
  OutputsBehind(std::vector<std::unique_ptr<ListSink>> sinks, unsigned workers)
      : filling_(store_.take()) {
    for (std::size_t k = 0; k < sinks.size(); ++k) {
      Lane& lane = lanes_.emplace_back(std::move(sinks[k]));
      lane.queue.emplace(k < workers, kBatchesHeld, [this, &lane](Handed& b) { replay(lane, *b); });
    }
  }
  // The queues go first: what was not replayed is dropped, and the outputs
  // go uncommitted unless committed.
  ~OutputsBehind() override {
    for (Lane& lane : lanes_) lane.queue.reset();
  }
  OutputsBehind(const OutputsBehind&) = delete;
  OutputsBehind& operator=(const OutputsBehind&) = delete;

  void begin(const ListStart& start) override {
    // Kept here, so the outputs' start holds nothing of the caller's.
    title_ = start.title;
    clock_ = start.clock;
    chain_ = start.chain;
    order_ = start.order;
    add({Kind::kBegin}, {});
  }
  void header_text(std::string_view text) override { add({Kind::kHeader}, text); }
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override {
    filling_->dirs.push_back(dir);
    Event ev{Kind::kSection};
    ev.a = files;
    ev.b = bytes;
    add(ev, {});
  }
  void entry(const ListEntry& e) override {
    Event ev{Kind::kEntry};
    ev.size = e.size;
    ev.datekey = e.datekey;
    ev.fms_index = e.fms_index;
    ev.a = e.offset;
    add(ev, e.name, e.lines);
  }
  void end_section() override { add({Kind::kEndSection}, {}); }
  void footer_text(std::string_view text) override { add({Kind::kFooter}, text); }
  void totals(std::int64_t files, std::int64_t bytes) override {
    Event ev{Kind::kTotals};
    ev.a = files;
    ev.b = bytes;
    filling_->events.push_back(ev);
    hand_over(true);
  }
  void finish() override {
    hand_over(true);  // nothing when the totals were handed over
    try {
      for (Lane& lane : lanes_) lane.queue->finish();
    } catch (...) {
      settle(std::current_exception());
    }
  }
  void commit() override {
    if (failed_) std::rethrow_exception(failed_);
    for (Lane& lane : lanes_) lane.sink->commit();
    auto let_go = std::make_shared<Batch>();
    let_go->let_go = true;
    for (Lane& lane : lanes_) lane.queue->push(let_go);
  }

 private:
  struct Lane {
    explicit Lane(std::unique_ptr<ListSink> s) : sink(std::move(s)) {}
    std::unique_ptr<ListSink> sink;
    // Only the lane's consumer touches these while blocks are replayed;
    // the walk reads failed_at once the queue has finished.
    std::uint64_t replayed = 0;                 // batches
    std::uint64_t failed_at = kNever;           // the batch the sink failed on
    std::optional<OrderedQueue<Handed>> queue;  // last: it uses the above
  };

  void add(const Event& ev, std::string_view text, std::string_view more = {}) {
    Batch& b = *filling_;
    Event& e = b.events.emplace_back(ev);
    e.at = b.arena.size();
    e.len = static_cast<std::uint32_t>(text.size());
    e.lines = more.size();
    b.arena.append(text);
    b.arena.append(more);
    if (b.arena.size() >= kBatchBytes || b.events.size() >= kBatchEvents) hand_over(false);
  }

  // The batch being filled to every output's queue.
  void hand_over(bool last) {
    if (failed_) std::rethrow_exception(failed_);
    if (handed_last_) return;
    handed_last_ = last;
    filling_->last = last;
    const Handed b = std::move(filling_);
    filling_ = last ? nullptr : store_.take();
    try {
      for (Lane& lane : lanes_) lane.queue->push(b);
    } catch (...) {
      settle(std::current_exception());
    }
  }

  // An output failed (what came back is caught): every output replays
  // what it was given, then the failure of the earliest batch is the
  // walk's, for good.
  [[noreturn]] void settle(std::exception_ptr caught) {
    std::uint64_t first = kNever;
    for (Lane& lane : lanes_) {
      try {
        lane.queue->finish();
      } catch (...) {
        if (!failed_ || lane.failed_at < first) {
          first = lane.failed_at;
          failed_ = std::current_exception();
        }
      }
    }
    if (!failed_) failed_ = caught;  // not an output's: the queue's own
    std::rethrow_exception(failed_);
  }

  void replay(Lane& lane, const Batch& b) {
    if (b.let_go) {
      lane.sink.reset();
      return;
    }
    try {
      replay_events(*lane.sink, b);
    } catch (...) {
      lane.failed_at = lane.replayed;
      throw;
    }
    ++lane.replayed;
  }

  void replay_events(ListSink& sink, const Batch& b) {
    std::size_t dir = 0;
    for (const Event& ev : b.events) {
      const std::string_view text(b.arena.data() + ev.at, ev.len);
      switch (ev.kind) {
        case Kind::kBegin:
          sink.begin(ListStart{title_, clock_, order_, chain_});
          break;
        case Kind::kHeader:
          sink.header_text(text);
          break;
        case Kind::kSection:
          sink.begin_section(b.dirs[dir++], ev.a, ev.b);
          break;
        case Kind::kEntry: {
          ListEntry e;
          e.name = text;
          e.size = ev.size;
          e.datekey = ev.datekey;
          e.fms_index = ev.fms_index;
          e.offset = ev.a;
          e.lines = std::string_view(b.arena.data() + ev.at + ev.len, ev.lines);
          sink.entry(e);
          break;
        }
        case Kind::kEndSection:
          sink.end_section();
          break;
        case Kind::kFooter:
          sink.footer_text(text);
          break;
        case Kind::kTotals:
          sink.totals(ev.a, ev.b);
          break;
      }
    }
    if (b.last) sink.finish();
  }

  BatchStore store_;  // first: it outlives every batch
  std::string title_;
  RunClock clock_;
  FmsChain chain_;
  SortOrder order_ = SortOrder::kName;
  std::shared_ptr<Batch> filling_;
  bool handed_last_ = false;
  std::exception_ptr failed_;  // the walk's failure, kept for every later call
  std::deque<Lane> lanes_;     // in the outputs' order; never moved once queues use them
};

}  // namespace

std::unique_ptr<ListSink> behind_the_walk(std::vector<std::unique_ptr<ListSink>> sinks,
                                          const WorkerBudget& budget) {
  if (sinks.empty()) return nullptr;
  return std::make_unique<OutputsBehind>(std::move(sinks), budget.behind);
}

}  // namespace qx
