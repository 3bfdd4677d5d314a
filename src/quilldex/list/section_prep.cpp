// Loading, sorting and counting the sections of the list, on a thread of
// their own or when each is taken.
#include "quilldex/list/section_prep.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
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

// The records of a directory's codes in load order (the codes in order,
// each file's records in file order) into a sort, and the sum of their
// sizes. A file that cannot be opened or read adds none. A record of no
// file of the chain (a temporary file written by something else) ends the
// run, naming the temporary file.
std::int64_t load_section(const Directory& d, std::size_t chain_files, SectionSort& sort) {
  std::vector<std::string_view> codes = section_codes(d);
  std::size_t count = 0;
  for (std::string_view c : codes) {
    std::size_t n = 0;
    if (tempfile_count(c, n)) count += n;
  }
  std::int64_t bytes = 0;
  if (count == 0) return bytes;
  try {
    sort.reserve(count);
    for (std::string_view c : codes) {
      const std::size_t from = sort.size();
      std::int64_t code_bytes = 0;
      bool stray = false;
      const bool loaded = load_tempfile(c, [&](std::span<const FileRecord> got) {
        for (const FileRecord& r : got) {
          if (r.fmsindex < 0 || static_cast<std::size_t>(r.fmsindex) >= chain_files) {
            stray = true;
            continue;
          }
          sort.add(r);
          code_bytes += r.filesize;
        }
      });
      if (!loaded) {
        sort.drop_from(from);
        continue;
      }
      if (stray) throw FatalError{"Invalid record in tempfile", tempfile_name(c), EINVAL};
      bytes += code_bytes;
    }
  } catch (const std::bad_alloc&) {
    fail_no_memory("Unable to allocate", "tdata");
  }
  return bytes;
}

std::uint64_t big_endian(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

ReadySection prepare_section(const Directory& d, std::size_t chain_files, RecordOrder cmp) {
  ReadySection sec;
  try {
    SectionSort sort;
    sec.bytes = load_section(d, chain_files, sort);
    sec.count = static_cast<std::int64_t>(sort.size());
    if (sort.size() > 0) {
      try {
        sec.places = sort.places(cmp);
      } catch (const std::bad_alloc&) {
        fail_no_memory("Unable to create array", "t_array");
      }
    }
  } catch (...) {
    sec.error = std::current_exception();
  }
  return sec;
}

}  // namespace

void SectionSort::add(const FileRecord& r) {
  static_assert(kMaxChain <= 256, "a file index fits in 8 bits");
  unsigned char b[16] = {};
  std::string_view n = r.name();
  std::memcpy(b, n.data(), std::min<std::size_t>(n.size(), 13));
  const auto offset = static_cast<std::uint64_t>(r.lineoffset);
  const std::uint64_t where = (offset >> 32 & 0xFFFF) << 8 | static_cast<std::uint8_t>(r.fmsindex);
  keys_.push_back(Key{big_endian(b), (big_endian(b + 8) & ~std::uint64_t{0xFFFFFF}) | where,
                      static_cast<std::uint32_t>(r.filedate) ^ 0x80000000u,
                      static_cast<std::uint32_t>(offset)});
}

std::vector<EntryPlace> SectionSort::places(RecordOrder cmp) {
  auto name_less = [](const Key& a, const Key& b) {
    return a.hi != b.hi ? a.hi < b.hi : a.lo >> 24 < b.lo >> 24;
  };
  auto date_less = [&](const Key& a, const Key& b) {
    return a.date != b.date ? a.date < b.date : name_less(a, b);
  };
  // The reversed orders are the exact reverse of the normal ones.
  if (cmp == cmp_name)
    std::sort(keys_.begin(), keys_.end(), name_less);
  else if (cmp == cmp_name_rev)
    std::sort(keys_.begin(), keys_.end(),
              [&](const Key& a, const Key& b) { return name_less(b, a); });
  else if (cmp == cmp_date)
    std::sort(keys_.begin(), keys_.end(), date_less);
  else
    std::sort(keys_.begin(), keys_.end(),
              [&](const Key& a, const Key& b) { return date_less(b, a); });
  std::vector<EntryPlace> places;
  places.reserve(keys_.size());
  for (const Key& k : keys_) {
    const std::uint64_t offset = (k.lo >> 8 & 0xFFFF) << 32 | k.offset_low;
    places.push_back({static_cast<std::int64_t>(offset), static_cast<std::int64_t>(k.lo & 0xFF)});
  }
  std::vector<Key>().swap(keys_);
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
