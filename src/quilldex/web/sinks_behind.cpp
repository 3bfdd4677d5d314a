// Replaying the walk's blocks to the sinks, a shared batch at a time, in
// jobs of a RunAhead.
#include "quilldex/web/sinks_behind.h"

#include <utility>

namespace qx {
namespace {

constexpr std::size_t kBatchBytes = 1024 * 1024;  // text gathered before a hand-over
constexpr std::size_t kBatchEvents = 16384;

}  // namespace

void SinksBehind::Batch::clear() {
  events.clear();
  arena.clear();
  dirs.clear();
  last = false;
}

SinksBehind::SinksBehind(std::vector<std::unique_ptr<ListSink>> sinks, unsigned workers)
    : jobs_(workers) {
  lanes_.reserve(sinks.size());  // never moved once jobs use them
  for (auto& s : sinks) lanes_.emplace_back().sink = std::move(s);
}

void SinksBehind::begin(const ListStart& start) {
  // Kept here, so the sinks' start holds nothing of the caller's.
  title_ = start.title;
  clock_ = start.clock;
  chain_ = start.chain;
  order_ = start.order;
}

void SinksBehind::add(const Event& ev, std::string_view text, std::string_view more) {
  Batch& b = batches_[filling_];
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
  batches_[filling_].dirs.push_back(dir);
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
  batches_[filling_].events.push_back(ev);
  hand_over(true);
}

void SinksBehind::replay(Lane& lane, const Batch& b) {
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
}

void SinksBehind::push(Lane& lane, std::function<void()> job) {
  lane.job = jobs_.push(std::move(job));
  lane.pending = true;
}

void SinksBehind::wait_all() {
  for (Lane& lane : lanes_) {
    if (!lane.pending) continue;
    lane.pending = false;
    try {
      jobs_.wait(lane.job);
    } catch (...) {
      if (!failed_) failed_ = std::current_exception();
    }
  }
  if (failed_) std::rethrow_exception(failed_);
}

void SinksBehind::hand_over(bool last) {
  if (handed_last_) return;
  // The batch before is replayed by every sink: its buffer is free, and
  // each sink may have its next job.
  wait_all();
  handed_last_ = last;
  Batch& b = batches_[filling_];
  b.last = last;
  for (Lane& lane : lanes_) push(lane, [this, &lane, &b] { replay(lane, b); });
  filling_ ^= 1;
  batches_[filling_].clear();
}

void SinksBehind::finish() {
  hand_over(true);  // nothing when the totals were handed over
  wait_all();
}

void SinksBehind::commit() {
  wait_all();
  for (Lane& lane : lanes_) push(lane, [&lane] { lane.sink->commit(); });
  wait_all();
  for (Lane& lane : lanes_) jobs_.push([&lane] { lane.sink.reset(); });
}

}  // namespace qx
