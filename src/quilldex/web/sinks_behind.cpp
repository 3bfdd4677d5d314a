// Replaying the walk's blocks to the sinks, a shared batch at a time, in
// jobs of each sink's RunAhead.
#include "quilldex/web/sinks_behind.h"

#include <utility>

namespace qx {
namespace {

constexpr std::size_t kBatchBytes = 256 * 1024;  // text gathered before a hand-over
constexpr std::size_t kBatchEvents = 4096;

}  // namespace

void SinksBehind::Batch::clear() {
  events.clear();
  arena.clear();
  dirs.clear();
  last = false;
}

SinksBehind::SinksBehind(std::vector<std::unique_ptr<ListSink>> sinks, unsigned workers) {
  for (std::size_t k = 0; k < sinks.size(); ++k)
    lanes_.emplace_back(std::move(sinks[k]), k < workers ? 1u : 0u);
  for (Batch& b : batches_) b.jobs.resize(lanes_.size());
}

void SinksBehind::begin(const ListStart& start) {
  // Kept here, so the sinks' start holds nothing of the caller's.
  title_ = start.title;
  clock_ = start.clock;
  chain_ = start.chain;
  order_ = start.order;
}

void SinksBehind::add(const Event& ev, std::string_view text, std::string_view more) {
  Batch& b = batches_[handed_ % kBatches];
  Event& e = b.events.emplace_back(ev);
  e.at = b.arena.size();
  e.len = static_cast<std::uint32_t>(text.size());
  e.lines = more.size();
  b.arena.append(text);
  b.arena.append(more);
  if (b.arena.size() >= kBatchBytes || b.events.size() >= kBatchEvents) hand_over(false);
}

void SinksBehind::header_text(std::string_view text) {
  add({Kind::kHeader}, text);
}

void SinksBehind::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  batches_[handed_ % kBatches].dirs.push_back(dir);
  Event ev{Kind::kSection};
  ev.a = files;
  ev.b = bytes;
  add(ev, {});
}

void SinksBehind::entry(const ListEntry& e) {
  Event ev{Kind::kEntry};
  ev.size = e.size;
  ev.datekey = e.datekey;
  ev.fms_index = e.fms_index;
  ev.a = e.offset;
  add(ev, e.name, e.lines);
}

void SinksBehind::end_section() {
  add({Kind::kEndSection}, {});
}

void SinksBehind::footer_text(std::string_view text) {
  add({Kind::kFooter}, text);
}

void SinksBehind::totals(std::int64_t files, std::int64_t bytes) {
  Event ev{Kind::kTotals};
  ev.a = files;
  ev.b = bytes;
  batches_[handed_ % kBatches].events.push_back(ev);
  hand_over(true);
}

void SinksBehind::replay(Lane& lane, const Batch& b) {
  if (lane.failed) return;  // its failure is the walk's already, or will be
  lane.failed = true;       // unless this batch goes through
  ListSink& sink = *lane.sink;
  if (!lane.begun) sink.begin(ListStart{title_, clock_, order_, chain_});
  lane.begun = true;
  std::size_t dir = 0;
  for (const Event& ev : b.events) {
    const std::string_view text(b.arena.data() + ev.at, ev.len);
    switch (ev.kind) {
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
  lane.failed = false;
}

void SinksBehind::wait_jobs(const std::vector<RunAhead::Ticket>& jobs) {
  for (std::size_t k = 0; k < lanes_.size(); ++k) {
    try {
      lanes_[k].jobs.wait(jobs[k]);
    } catch (...) {
      if (!failed_) failed_ = std::current_exception();
    }
  }
  if (failed_) std::rethrow_exception(failed_);
}

void SinksBehind::wait_oldest() {
  Batch& b = batches_[waited_ % kBatches];
  ++waited_;  // waited for even when a sink failed: never twice
  wait_jobs(b.jobs);
}

void SinksBehind::hand_over(bool last) {
  if (failed_) std::rethrow_exception(failed_);
  if (handed_last_) return;
  handed_last_ = last;
  Batch& b = batches_[handed_ % kBatches];
  b.last = last;
  for (std::size_t k = 0; k < lanes_.size(); ++k) {
    Lane& lane = lanes_[k];
    b.jobs[k] = lane.jobs.push([this, &lane, &b] { replay(lane, b); });
  }
  ++handed_;
  // The next to fill is free once every sink has replayed it.
  if (handed_ - waited_ == kBatches) wait_oldest();
  batches_[handed_ % kBatches].clear();
}

void SinksBehind::finish() {
  hand_over(true);  // nothing when the totals were handed over
  while (waited_ < handed_) wait_oldest();
}

void SinksBehind::commit() {
  if (failed_) std::rethrow_exception(failed_);
  // On this thread, where the run holds the terminating signals back for
  // every rename; every job is done, so the sinks are this thread's.
  for (Lane& lane : lanes_) lane.sink->commit();
  for (Lane& lane : lanes_) lane.jobs.push([&lane] { lane.sink.reset(); });
}

}  // namespace qx
