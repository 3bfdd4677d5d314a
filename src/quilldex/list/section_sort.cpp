// The keys of a section's records, sorted in memory or in runs merged from
// an unnamed file.
#include "quilldex/list/section_sort.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "quilldex/fatal_error.h"
#include "textfile/fd.h"
#include "textfile/positioned_io.h"

namespace qx {
namespace {

using Key = SectionSort::Key;

bool name_less(const Key& a, const Key& b) {
  return a.hi != b.hi ? a.hi < b.hi : a.lo >> 24 < b.lo >> 24;
}
bool date_less(const Key& a, const Key& b) {
  return a.date != b.date ? a.date < b.date : name_less(a, b);
}
// The reversed orders are the exact reverse of the normal ones.
bool name_rev_less(const Key& a, const Key& b) {
  return name_less(b, a);
}
bool date_rev_less(const Key& a, const Key& b) {
  return date_less(b, a);
}

SectionSort::KeyLess less_for(RecordOrder cmp) {
  if (cmp == cmp_name) return name_less;
  if (cmp == cmp_name_rev) return name_rev_less;
  if (cmp == cmp_date) return date_less;
  return date_rev_less;
}

// Each order's comparison inlined into its own sort.
void sort_keys(std::vector<Key>& keys, SectionSort::KeyLess less) {
  auto sort = [&](auto by) { std::sort(keys.begin(), keys.end(), by); };
  if (less == name_less)
    sort([](const Key& a, const Key& b) { return name_less(a, b); });
  else if (less == name_rev_less)
    sort([](const Key& a, const Key& b) { return name_less(b, a); });
  else if (less == date_less)
    sort([](const Key& a, const Key& b) { return date_less(a, b); });
  else
    sort([](const Key& a, const Key& b) { return date_less(b, a); });
}

std::uint64_t big_endian(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

EntryPlace place_of(const Key& k) {
  const std::uint64_t offset = (k.lo >> 8 & 0xFFFF) << 32 | k.offset_low;
  return {static_cast<std::int64_t>(offset), static_cast<std::int64_t>(k.lo & 0xFF)};
}

}  // namespace

// Sorted runs of keys one after another in an unnamed file of the working
// directory, and their merge: each run read a few keys at a time, the runs
// kept in a heap by the key each is at.
class RunMerge {
  struct Run {
    std::size_t begin, count;  // in keys from the start of the file
    std::size_t taken = 0;     // keys read into held so far
    std::vector<Key> held;
    std::size_t at = 0;  // next key of held
  };
  // The heap's order: the run whose key comes later sinks.
  struct Later {
    const RunMerge* m;
    bool operator()(std::size_t a, std::size_t b) const {
      const Run &x = m->runs_[a], &y = m->runs_[b];
      return m->less_(y.held[y.at], x.held[x.at]);
    }
  };
  Later later() const { return Later{this}; }

 public:
  static constexpr std::size_t kBufferKeys = 512;  // read from each run at a time

  explicit RunMerge(SectionSort::KeyLess less)
      : less_(less), file_(::open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)) {}
  bool usable() const { return file_.fd >= 0; }
  std::size_t count() const { return total_; }

  // Writes a sorted run after those written before. False when it cannot.
  bool append(const Key* keys, std::size_t n) {
    if (!write_all_at(file_.fd, keys, n * sizeof(Key),
                      static_cast<std::int64_t>(total_ * sizeof(Key)))) {
      return false;
    }
    runs_.push_back(Run{total_, n, 0, {}, 0});
    total_ += n;
    return true;
  }

  // Goes back to the first key of every run. False when one cannot be read.
  bool restart() {
    heap_.clear();
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      Run& r = runs_[i];
      r.taken = 0;
      r.held.clear();
      r.at = 0;
      if (!refill(r)) return false;
      if (!r.held.empty()) heap_.push_back(i);
    }
    std::make_heap(heap_.begin(), heap_.end(), later());
    return true;
  }

  // The next key of the merge into k; false at the end, or when a run
  // cannot be read (read_failed() tells which).
  bool next(Key& k) {
    if (heap_.empty()) return false;
    std::pop_heap(heap_.begin(), heap_.end(), later());
    Run& r = runs_[heap_.back()];
    k = r.held[r.at++];
    if (r.at == r.held.size() && !refill(r)) {
      failed_ = true;
      return false;
    }
    if (r.at < r.held.size())
      std::push_heap(heap_.begin(), heap_.end(), later());
    else
      heap_.pop_back();
    return true;
  }
  bool read_failed() const { return failed_; }

  // True when two keys of the runs compare equal; false, with
  // read_failed(), when a run cannot be read.
  bool any_equal() {
    if (!restart()) {
      failed_ = true;
      return false;
    }
    Key prev{}, k{};
    bool first = true;
    while (next(k)) {
      if (!first && !less_(prev, k)) return true;
      prev = k;
      first = false;
    }
    return false;
  }

 private:
  // Reads the run's next keys into held; held empty at the run's end.
  bool refill(Run& r) {
    const std::size_t n = std::min(kBufferKeys, r.count - r.taken);
    r.held.resize(n);
    r.at = 0;
    const std::size_t bytes = n * sizeof(Key);
    const ssize_t got = read_up_to_at(file_.fd, r.held.data(), bytes,
                                      static_cast<std::int64_t>((r.begin + r.taken) * sizeof(Key)));
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < bytes) {
      errno = EIO;  // the file is shorter than what was written
      return false;
    }
    r.taken += n;
    return true;
  }

  SectionSort::KeyLess less_;
  Fd file_;
  std::vector<Run> runs_;
  std::size_t total_ = 0;
  std::vector<std::size_t> heap_;
  bool failed_ = false;
};

SortedPlaces::SortedPlaces() = default;
SortedPlaces::SortedPlaces(std::vector<EntryPlace> places) : places_(std::move(places)) {}
SortedPlaces::SortedPlaces(SortedPlaces&&) noexcept = default;
SortedPlaces& SortedPlaces::operator=(SortedPlaces&&) noexcept = default;
SortedPlaces::~SortedPlaces() = default;

std::size_t SortedPlaces::left() const {
  return merge_ ? merge_->count() - from_ : places_.size() - from_;
}

void SortedPlaces::take(std::size_t n, std::vector<EntryPlace>& out) {
  n = std::min(n, left());
  if (!merge_) {
    out.insert(out.end(), places_.begin() + static_cast<std::ptrdiff_t>(from_),
               places_.begin() + static_cast<std::ptrdiff_t>(from_ + n));
    from_ += n;
    if (from_ == places_.size()) {  // all taken: the memory goes back
      std::vector<EntryPlace>().swap(places_);
      from_ = 0;
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    Key k;
    if (!merge_->next(k)) fail("Unable to read", "sorted runs");
    out.push_back(place_of(k));
  }
  from_ += n;
  if (from_ == merge_->count()) {  // all taken: the file is closed
    merge_.reset();
    from_ = 0;
  }
}

SectionSort::SectionSort(RecordOrder cmp, std::size_t run) : less_(less_for(cmp)), run_(run) {}

SectionSort::~SectionSort() = default;

void SectionSort::reserve(std::size_t n) {
  expected_ = n;
  keys_.reserve(run_ > 0 ? std::min(n, run_) : n);
}

void SectionSort::add(const FileRecord& r) {
  static_assert(kMaxChain <= 256, "a file index fits in 8 bits");
  unsigned char b[16] = {};
  std::string_view n = r.name();
  std::memcpy(b, n.data(), std::min<std::size_t>(n.size(), 13));
  const auto offset = static_cast<std::uint64_t>(r.lineoffset);
  const std::uint64_t where = (offset >> 32 & 0xFFFF) << 8 | static_cast<std::uint8_t>(r.fmsindex);
  // A full run is written out only when a record beyond it comes, so a
  // section of one run stays in memory.
  if (run_ > 0 && keys_.size() == run_) write_run();
  keys_.push_back(Key{big_endian(b), (big_endian(b + 8) & ~std::uint64_t{0xFFFFFF}) | where,
                      static_cast<std::uint32_t>(r.filedate) ^ 0x80000000u,
                      static_cast<std::uint32_t>(offset)});
  ++added_;
}

void SectionSort::drop_from(std::size_t n) {
  if (n >= added_) return;
  const std::size_t written = runs_ ? runs_->count() : 0;
  if (n < written) {
    broken_ = true;  // those records are in a run already
    keys_.clear();
  } else {
    keys_.resize(n - written);
  }
  added_ = n;
}

void SectionSort::write_run() {
  if (broken_ || keys_.empty()) {
    keys_.clear();
    return;
  }
  if (!runs_) {
    // The first run is sorted as a copy. When it holds equal records, or
    // cannot be written, the section is sorted in memory from here on, its
    // keys still in load order.
    std::vector<Key> sorted = keys_;
    sort_keys(sorted, less_);
    runs_ = std::make_unique<RunMerge>(less_);
    if (any_neighbours_equal(sorted) || !runs_->usable() ||
        !runs_->append(sorted.data(), sorted.size())) {
      runs_.reset();
      run_ = 0;
      std::vector<Key>().swap(sorted);
      keys_.reserve(expected_);
      return;
    }
    keys_.clear();
    return;
  }
  sort_keys(keys_, less_);
  if (any_neighbours_equal(keys_) || !runs_->append(keys_.data(), keys_.size())) broken_ = true;
  keys_.clear();
}

bool SectionSort::any_neighbours_equal(const std::vector<Key>& sorted) const {
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (!less_(sorted[i - 1], sorted[i])) return true;
  return false;
}

SortedPlaces SectionSort::finish(bool& ok) {
  ok = true;
  SortedPlaces out;
  if (!runs_ && !broken_) {  // the whole section in memory
    sort_keys(keys_, less_);
    out.places_.reserve(keys_.size());
    for (const Key& k : keys_) out.places_.push_back(place_of(k));
    std::vector<Key>().swap(keys_);
    return out;
  }
  write_run();
  std::vector<Key>().swap(keys_);
  if (broken_ || runs_->any_equal() || runs_->read_failed() || !runs_->restart()) {
    ok = false;
    return out;
  }
  out.merge_ = std::move(runs_);
  return out;
}

}  // namespace qx
