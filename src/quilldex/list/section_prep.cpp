// Loading, sorting and counting the sections of the list, on a thread of
// their own or when each is taken.
#include "quilldex/list/section_prep.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "console/termination.h"
#include "quilldex/fatal_error.h"
#include "quilldex/scan/tempfile.h"
#include "quilldex/setup/dirfile.h"

namespace qx {
namespace {

// The codes of a directory, up to ten, ending at a "###".
std::vector<std::string_view> section_codes(const Directory& d) {
  std::vector<std::string_view> r;
  for (const std::string& c : d.codes) {
    if (r.size() == kMaxCodes || c == kEndCode) break;
    r.push_back(c);
  }
  return r;
}

// The records of a directory's codes in load order: the codes in order,
// each file's records in file order. A file that cannot be opened adds none.
// A record of no file of the chain (a temporary file written by something
// else) ends the run, naming the temporary file.
std::vector<FileRecord> load_section(const Directory& d, std::size_t chain_files) {
  std::vector<std::string_view> codes = section_codes(d);
  std::size_t count = 0;
  for (std::string_view c : codes) {
    std::size_t n = 0;
    if (tempfile_count(c, n)) count += n;
  }
  std::vector<FileRecord> recs;
  if (count == 0) return recs;
  try {
    recs.reserve(count);
    for (std::string_view c : codes) {
      std::size_t from = recs.size();
      load_tempfile(c, recs);
      for (std::size_t i = from; i < recs.size(); ++i) {
        if (recs[i].fmsindex < 0 || static_cast<std::size_t>(recs[i].fmsindex) >= chain_files)
          throw FatalError{"Invalid record in tempfile", tempfile_name(c), EINVAL};
      }
    }
  } catch (const std::bad_alloc&) {
    fail_no_memory("Unable to allocate", "tdata");
  }
  return recs;
}

// A record's place in a section's order, compared without touching the
// record: its name as two big-endian words (zero-padded, so a name that
// begins another sorts first, bytes compare unsigned) and its date key with
// the sign bit flipped, so signed order becomes unsigned order. It also
// holds where the record's lines are, so the sorted section is read in
// order without going back to the records.
struct SortKey {
  std::uint64_t hi, lo;
  std::uint32_t date;
  std::uint32_t index;
  // The line offset in its two parts, so the key stays 32 bytes.
  std::uint32_t offset_low;
  std::uint16_t offset_high;
  std::int16_t fmsindex;
  std::int64_t lineoffset() const {
    return static_cast<std::int64_t>(std::uint64_t{offset_high} << 32 | offset_low);
  }
};

std::uint64_t big_endian(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

SortKey sort_key(const FileRecord& r, std::uint32_t index) {
  unsigned char b[16] = {};
  std::string_view n = r.name();
  std::memcpy(b, n.data(), std::min(n.size(), sizeof b));
  auto offset = static_cast<std::uint64_t>(r.lineoffset);
  return SortKey{big_endian(b),
                 big_endian(b + 8),
                 static_cast<std::uint32_t>(r.filedate) ^ 0x80000000u,
                 index,
                 static_cast<std::uint32_t>(offset),
                 static_cast<std::uint16_t>(offset >> 32),
                 r.fmsindex};
}

bool keyed(RecordOrder cmp, std::size_t n) {
  return (cmp == cmp_name || cmp == cmp_name_rev || cmp == cmp_date || cmp == cmp_date_rev) &&
         n <= UINT32_MAX;
}

// The keys of the records sorted by one of the four comparators.
std::vector<SortKey> sorted_keys(const std::vector<FileRecord>& recs, RecordOrder cmp) {
  std::vector<SortKey> keys;
  keys.reserve(recs.size());
  for (std::size_t i = 0; i < recs.size(); ++i)
    keys.push_back(sort_key(recs[i], static_cast<std::uint32_t>(i)));
  auto name_less = [](const SortKey& a, const SortKey& b) {
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
  };
  auto date_less = [&](const SortKey& a, const SortKey& b) {
    return a.date != b.date ? a.date < b.date : name_less(a, b);
  };
  // The reversed orders are the exact reverse of the normal ones.
  if (cmp == cmp_name)
    std::sort(keys.begin(), keys.end(), name_less);
  else if (cmp == cmp_name_rev)
    std::sort(keys.begin(), keys.end(),
              [&](const SortKey& a, const SortKey& b) { return name_less(b, a); });
  else if (cmp == cmp_date)
    std::sort(keys.begin(), keys.end(), date_less);
  else
    std::sort(keys.begin(), keys.end(),
              [&](const SortKey& a, const SortKey& b) { return date_less(b, a); });
  return keys;
}

ReadySection prepare_section(const Directory& d, std::size_t chain_files, RecordOrder cmp) {
  ReadySection sec;
  try {
    std::vector<FileRecord> recs = load_section(d, chain_files);
    sec.count = static_cast<std::int64_t>(recs.size());
    if (!recs.empty()) {
      try {
        sec.places = section_places(recs, cmp);
      } catch (const std::bad_alloc&) {
        fail_no_memory("Unable to create array", "t_array");
      }
      for (const FileRecord& r : recs) sec.bytes += r.filesize;
    }
  } catch (...) {
    sec.error = std::current_exception();
  }
  return sec;
}

}  // namespace

std::vector<EntryPlace> section_places(const std::vector<FileRecord>& recs, RecordOrder cmp) {
  std::vector<EntryPlace> places;
  places.reserve(recs.size());
  if (keyed(cmp, recs.size())) {
    for (const SortKey& k : sorted_keys(recs, cmp)) places.push_back({k.lineoffset(), k.fmsindex});
  } else {
    for (const FileRecord* r : sorted_pointers(recs, cmp))
      places.push_back({r->lineoffset, r->fmsindex});
  }
  return places;
}

SectionsAhead::SectionsAhead(const DirectoryList& dirs, std::size_t chain_files, RecordOrder cmp,
                             bool threaded)
    : dirs_(dirs), count_(dirs.size()), chain_files_(chain_files), cmp_(cmp) {
  if (!threaded || dirs.empty()) return;
  TerminationHeld held;  // the thread starts with the terminating signals held back
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // no thread: each section is made ready when it is taken
  }
}

SectionsAhead::~SectionsAhead() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  taken_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SectionsAhead::work() {
  for (std::size_t i = 0; i < count_; ++i) {
    {
      std::unique_lock lock(mu_);
      taken_cv_.wait(lock, [&] { return stopping_ || i < taken_ + kSectionsAhead; });
      if (stopping_) return;
    }
    ReadySection sec = prepare_section(dirs_[i], chain_files_, cmp_);
    const bool failed = sec.error != nullptr;
    {
      std::lock_guard lock(mu_);
      ready_.push_back(std::move(sec));
    }
    ready_cv_.notify_one();
    if (failed) return;
  }
}

ReadySection SectionsAhead::take() {
  if (!thread_.joinable()) return prepare_section(dirs_[taken_++], chain_files_, cmp_);
  std::unique_lock lock(mu_);
  ready_cv_.wait(lock, [this] { return !ready_.empty(); });
  ReadySection sec = std::move(ready_.front());
  ready_.pop_front();
  ++taken_;
  lock.unlock();
  taken_cv_.notify_one();
  return sec;
}

}  // namespace qx
