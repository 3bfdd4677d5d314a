// Loading, sorting and counting the sections of the list, on a thread of
// their own or when each is taken.
#include "quilldex/list/section_prep.h"

#include <cerrno>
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

// The number of records in the temporary files of codes, by their lengths.
std::size_t section_count(const std::vector<std::string_view>& codes) {
  std::size_t count = 0;
  for (std::string_view c : codes) {
    std::size_t n = 0;
    if (tempfile_count(c, n)) count += n;
  }
  return count;
}

// The records of a directory's codes in load order (the codes in order,
// each file's records in file order) into a sort, and the sum of their
// sizes. A file that cannot be opened or read adds none. A record of no
// file of the chain (a temporary file written by something else) ends the
// run, naming the temporary file.
std::int64_t load_section(const std::vector<std::string_view>& codes, std::size_t chain_files,
                          SectionSort& sort) {
  std::int64_t bytes = 0;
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
  return bytes;
}

// A section larger than a run is sorted in runs when it can be; when the
// runs cannot give the order, or the section is no larger, it is sorted in
// memory as a whole.
ReadySection prepare_section(const Directory& d, std::size_t chain_files, RecordOrder cmp,
                             std::size_t run) {
  ReadySection sec;
  try {
    const std::vector<std::string_view> codes = section_codes(d);
    const std::size_t count = section_count(codes);
    if (count == 0) return sec;
    bool sorted = false;
    for (std::size_t r : {count > run ? run : 0, std::size_t{0}}) {
      try {
        SectionSort sort(cmp, r);
        sort.reserve(count);
        sec.bytes = load_section(codes, chain_files, sort);
        sec.count = static_cast<std::int64_t>(sort.size());
        sec.places = sort.finish(sorted);
      } catch (const std::bad_alloc&) {
        fail_no_memory("Unable to allocate", "tdata");
      }
      if (sorted) break;
    }
  } catch (...) {
    sec.error = std::current_exception();
  }
  return sec;
}

}  // namespace

SectionsAhead::SectionsAhead(const DirectoryList& dirs, std::size_t chain_files, RecordOrder cmp,
                             bool threaded, std::size_t run)
    : dirs_(dirs), count_(dirs.size()), chain_files_(chain_files), cmp_(cmp), run_(run) {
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
    ReadySection sec = prepare_section(dirs_[i], chain_files_, cmp_, run_);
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
  if (!thread_.joinable()) return prepare_section(dirs_[taken_++], chain_files_, cmp_, run_);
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
