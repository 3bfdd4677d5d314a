// The catalogue scan: every entry line of every file of the chain, selected
// by its first byte, entry number and directory code, becomes a file record
// in the bucket of its code; the buckets are appended to the temporary files
// whenever the node budget is used up and once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quilldex/records.h"
#include "quilldex/status_panel.h"

namespace qx {

struct ScanOptions {
  // Records held in memory before the buckets are flushed (at least 1).
  std::size_t max_nodes = 128 * 1024;
  // Workers that parse blocks of the FMS files ahead of the scan
  // (entry_blocks.h), the pool's share of the run's budget (processors.h);
  // 0 parses them on the scan's own thread.
  int parse_threads = 0;
};

// The records taken since the last flush, one bucket per code, each in
// catalogue order: one pool that never grows past its limit, each record
// marked with its bucket. For writing, the pool is encoded in one pass in
// pool order into one buffer grouped by bucket (a stable counting sort), so
// no bucket is read by jumping through the pool.
class Buckets {
 public:
  Buckets(std::size_t codes, std::size_t limit);
  std::size_t codes() const { return counts_.size(); }
  std::size_t held() const { return nodes_.size(); }
  std::size_t count(std::size_t k) const { return counts_[k]; }
  // Records of bucket k written out by the flushes before.
  std::uint64_t written(std::size_t k) const { return written_[k]; }
  bool full() const { return nodes_.size() >= limit_; }
  void append(std::size_t k, const FileRecord& r);
  // The records of bucket k, encoded, in the order they were appended:
  // count(k) records of kFileRecordSize bytes.
  const unsigned char* encoded(std::size_t k);
  // Every bucket empty, its records counted as written; the pool keeps its
  // memory.
  void clear();

 private:
  struct Node {
    FileRecord rec;
    std::uint32_t bucket;
  };
  void encode();
  static constexpr std::size_t kFirstPool = 128 * 1024;  // records
  std::size_t limit_;
  std::vector<Node> nodes_;
  std::vector<std::size_t> counts_;  // records per bucket
  std::vector<std::uint64_t> written_;
  std::vector<std::size_t> starts_;  // first record of each bucket in encoded_
  std::vector<std::size_t> next_;    // while encoding: the next free place of each bucket
  std::vector<unsigned char> encoded_;
  bool done_ = false;  // encoded_ holds the pool as it is
};

// Appends every bucket to the temporary file of its code, in code order,
// and empties the buckets. Throws FatalError "Unable to open tempfile" for a
// temporary file that cannot be opened, "Unable to write tempfile" for one
// that cannot be written.
void flush_buckets(Buckets& buckets, const CodeList& codes, StatusPanel& status);

// Creates the empty temporary file of every code, showing each name. Throws
// FatalError "Unable to open tempfile - " when one cannot be created.
void create_tempfiles(const CodeList& codes, StatusPanel& status);

// Scans the files of tab and appends the taken entries to the temporary
// files of their codes; a file not yet open is opened at its turn
// (chain.h) and stays open in tab. Throws FatalError for an FMS file that
// cannot be opened ("Unable to open FMS file"; "Unable to read FMS file"
// when a read fails), for a temporary file that cannot be opened or
// written, and "Unable to create" "lnode" when no memory is left for a
// record.
ScanTotals scan_catalogue(FmsChain& tab, const CodeList& codes, StatusPanel& status,
                          std::string_view listfile, std::int16_t rangelo, std::int16_t rangehi,
                          const ScanOptions& opts = {});

// The name under which the list file's own entries stand in the catalogue:
// the part of the path after its last backslash or slash, a-z upper-cased,
// cut before its first dot.
std::string list_base_name(std::string_view listfile);

// The pure pieces of the scan, for one line piece (LF kept when present).
namespace scan_detail {

// The word that holds the entry number of a numbered entry line: the first
// blank-delimited word at or after offset 33 (empty when there is none).
std::string_view entry_number_word(std::string_view line);

// The entry number of a numbered entry line: entry_number_word's decimal
// value as a signed 16-bit value (0 when there is none).
std::int16_t entry_number(std::string_view line);

// The words of an entry line as the scan takes them, from a line whose "="
// (if any) is already removed: base name and extension (up to a blank or
// dot, in the name field), then after the name field the size (up to a
// blank), the month (up to a blank or hyphen), the day (up to a hyphen) and
// the year (up to a blank). Empty views for words that are not there.
struct EntryWords {
  std::string_view base, ext;
  std::string_view size;
  std::string_view month, day, year;
};
EntryWords entry_words(std::string_view line);

// Fills name, size and date of r from an entry line whose "=" (if any) is
// already removed and which is cut before its directory code: the
// entry_words of the line.
void fill_record(std::string_view line, FileRecord& r);

// The parts of an entry line: false for a line of any other kind, or too
// short for its directory-code field. body is the line as fill_record
// wants it ("=" of a numbered entry line removed, cut before the code).
bool entry_parts(std::string_view line, std::string_view& body, std::string_view& code,
                 bool& numbered);

// Selection of a line: false when it is not taken. On true, code is the
// directory-code field and body the line as fill_record wants it.
struct Selector {
  std::string base;  // list base name; empty matches no line
  std::int16_t rangelo = 0;
  std::int16_t rangehi = 32767;
  bool select(std::string_view line, std::string_view& body, std::string_view& code) const;
};

// Bucket numbers of the codes that a directory-code field can match: only
// codes of exactly three bytes, never "***", the first position of each.
class CodeIndex {
 public:
  explicit CodeIndex(const CodeList& codes);
  // The bucket of a three-byte code field, or -1.
  std::int64_t find(std::string_view code) const;

 private:
  static std::uint32_t key(std::string_view c);
  std::unordered_map<std::uint32_t, std::size_t> map_;
};

}  // namespace scan_detail

}  // namespace qx
