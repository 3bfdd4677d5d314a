// Handing the sinks' blocks to threads of their own, in shared batches.
#include "quilldex/web/sink_thread.h"

#include <system_error>
#include <utility>

#include "console/termination.h"

namespace qx {
namespace {

constexpr std::size_t kBatchBytes = 256 * 1024;  // text gathered before a hand-over
constexpr std::size_t kBatchEvents = 4096;
constexpr std::size_t kBatchesAhead = 4;  // waiting for a thread at most

}  // namespace

SinkThreads::SinkThreads(std::vector<std::unique_ptr<ListSink>> sinks, bool threaded)
    : current_(std::make_shared<Batch>()) {
  for (auto& s : sinks) workers_.emplace_back().sink = std::move(s);
  if (!threaded) return;
  TerminationHeld held;  // the threads start with the terminating signals held back
  try {
    for (Worker& w : workers_) w.thread = std::thread([this, &w] { work(w); });
  } catch (const std::system_error&) {
    // Not every thread could start: those that did are stopped, and the
    // blocks go to the sinks directly.
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (Worker& w : workers_)
      if (w.thread.joinable()) w.thread.join();
    stopping_ = false;
  }
}

SinkThreads::~SinkThreads() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (Worker& w : workers_)
    if (w.thread.joinable()) w.thread.join();
}

void SinkThreads::begin(const ListStart& start) {
  // Kept here, so the sinks' start holds nothing of the caller's.
  title_ = start.title;
  clock_ = start.clock;
  chain_ = start.chain;
  order_ = start.order;
  if (!threaded()) {
    for (Worker& w : workers_) w.sink->begin(ListStart{title_, clock_, order_, chain_});
  }
}

void SinkThreads::add(const Event& ev, std::string_view text, std::string_view more) {
  Batch& b = *current_;
  Event& e = b.events.emplace_back(ev);
  e.at = b.arena.size();
  e.len = static_cast<std::uint32_t>(text.size());
  e.lines = more.size();
  b.arena.append(text);
  b.arena.append(more);
  if (b.arena.size() >= kBatchBytes || b.events.size() >= kBatchEvents) hand_over(false);
}

void SinkThreads::header_text(std::string_view text) {
  add({Kind::kHeader}, text);
}

void SinkThreads::begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) {
  current_->dirs.push_back(dir);
  Event ev{Kind::kSection};
  ev.a = files;
  ev.b = bytes;
  add(ev, {});
}

void SinkThreads::entry(const ListEntry& e) {
  Event ev{Kind::kEntry};
  ev.size = e.size;
  ev.datekey = e.datekey;
  ev.fms_index = e.fms_index;
  ev.a = e.offset;
  add(ev, e.name, e.lines);
}

void SinkThreads::end_section() {
  add({Kind::kEndSection}, {});
}

void SinkThreads::footer_text(std::string_view text) {
  add({Kind::kFooter}, text);
}

void SinkThreads::totals(std::int64_t files, std::int64_t bytes) {
  Event ev{Kind::kTotals};
  ev.a = files;
  ev.b = bytes;
  current_->events.push_back(ev);
  hand_over(true);
}

void SinkThreads::replay(ListSink& sink, const Batch& b) {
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

void SinkThreads::hand_over(bool last) {
  if (handed_last_) return;
  handed_last_ = last;
  current_->last = last;
  if (!threaded()) {
    for (Worker& w : workers_) replay(*w.sink, *current_);
    current_->events.clear();
    current_->arena.clear();
    current_->dirs.clear();
    return;
  }
  std::unique_lock lock(mu_);
  auto room = [&] {
    for (const Worker& w : workers_) {
      if (w.error) return true;
      if (w.queue.size() >= kBatchesAhead) return false;
    }
    return true;
  };
  cv_.wait(lock, room);
  for (const Worker& w : workers_)
    if (w.error) std::rethrow_exception(w.error);
  current_->users = workers_.size();
  for (Worker& w : workers_) w.queue.push_back(current_);
  if (!spare_.empty()) {
    current_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    current_ = std::make_shared<Batch>();
  }
  lock.unlock();
  cv_.notify_all();
}

void SinkThreads::work(Worker& w) {
  bool started = false;
  for (;;) {
    std::shared_ptr<Batch> b;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !w.queue.empty(); });
      if (stopping_) return;  // the run ends without these outputs
      b = w.queue.front();
      w.queue.pop_front();
    }
    try {
      if (!started) w.sink->begin(ListStart{title_, clock_, order_, chain_});
      started = true;
      replay(*w.sink, *b);
    } catch (...) {
      std::lock_guard lock(mu_);
      w.error = std::current_exception();
      w.done = true;
      cv_.notify_all();
      return;
    }
    std::unique_lock lock(mu_);
    const bool last = b->last;
    if (--b->users == 0) {
      b->events.clear();
      b->arena.clear();
      b->dirs.clear();
      b->last = false;
      spare_.push_back(std::move(b));
    }
    if (last) w.done = true;
    cv_.notify_all();
    if (last) break;
  }
  // Finished: the commit, when the run gets that far, is this thread's too,
  // beside the other sinks' own.
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return stopping_ || committing_; });
  if (stopping_) return;
  lock.unlock();
  try {
    w.sink->commit();
  } catch (...) {
    lock.lock();
    w.error = std::current_exception();
    w.committed = true;
    cv_.notify_all();
    return;
  }
  lock.lock();
  w.committed = true;
  cv_.notify_all();
  lock.unlock();
  // The sink goes here, not on the caller's thread: what it lets go of (the
  // old file that the commit unlinked, its blocks freed as it closes) goes
  // while the run does what is left.
  w.sink.reset();
}

void SinkThreads::finish() {
  hand_over(true);  // nothing when the totals were handed over
  if (!threaded()) return;
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] {
    for (const Worker& w : workers_)
      if (!w.done) return false;
    return true;
  });
  for (const Worker& w : workers_)
    if (w.error) std::rethrow_exception(w.error);
}

void SinkThreads::commit() {
  if (!threaded()) {
    for (Worker& w : workers_) w.sink->commit();
    return;
  }
  std::unique_lock lock(mu_);
  committing_ = true;
  cv_.notify_all();
  cv_.wait(lock, [&] {
    for (const Worker& w : workers_)
      if (!w.committed && !w.error) return false;
    return true;
  });
  for (const Worker& w : workers_)
    if (w.error) std::rethrow_exception(w.error);
}

}  // namespace qx
