// The records that the phases of quilldex hand one another: the
// configuration, the directory and code lists, the FMS chain table, the
// 29-byte file record of the temporary files, and the catalogue that the
// setup and the scan build for the list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/scan/fms_map.h"

namespace qx {

// The configuration file's settings. Paths and titles are kept whole, however
// long; sorttype and revsort hold a character, or -1 where the file ended.
struct Config {
  std::string fmsfile;
  std::string dirfile;
  std::string listfile;
  std::string title;
  int sorttype = -1;
  int revsort = -1;
  std::string headerfile;
  std::string footerfile;
  std::string archiver;
  std::int16_t rangelo = 0;
  std::int16_t rangehi = 32767;
};

// One directory of the directory file. codes holds at most ten codes in line
// order; a code "###" ends the list where it stands, as the slot after the
// last code does.
struct Directory {
  std::string name;
  std::vector<std::string> codes;
  std::string desc;
};
using DirectoryList = std::vector<Directory>;

// The distinct directory codes in order of first appearance; a code's index
// is its bucket number.
struct Code {
  std::string code;
};
using CodeList = std::vector<Code>;

// One file of the FMS chain: its path as configured, whether its
// continuation lines follow their entry (TOP), the length of its first line
// as read (LF included, CR dropped: the length its lines have when none was
// cut short), and the file itself, held from the chain's resolution to the
// end of the run.
struct FmsFile {
  std::string path;
  bool topflag = false;
  std::size_t line_length = 0;
  std::shared_ptr<const FmsMap> map;
};
inline constexpr std::size_t kMaxChain = 50;
using FmsChain = std::vector<FmsFile>;  // at most kMaxChain entries, in chain order

// What the scan counted: the entries it took and the sum of their sizes.
struct ScanTotals {
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

// What the list is written from, built phase by phase: the directories and
// their distinct codes (setup), the chain's files and the length of their
// lines (chain resolution), the totals (scan). The records themselves wait
// in the temporary files of the codes.
struct Catalogue {
  DirectoryList dirs;
  CodeList codes;
  FmsChain chain;
  std::int16_t reclen = 0;
  ScanTotals totals;
};

inline constexpr std::int64_t kMaxLineOffset = (std::int64_t{1} << 48) - 1;

// Where an entry's lines are: the index of its FMS file in the chain and
// the byte offset of its entry line there, in one word, the file above the
// 48-bit offset. Places compare in catalogue order: by file, then offset.
// Scan records, the sort and the retrieval of lines all use this one form.
struct EntryPlace {
  std::uint64_t bits = 0;

  static EntryPlace at(std::size_t file, std::int64_t offset) {
    return {static_cast<std::uint64_t>(file) << 48 | static_cast<std::uint64_t>(offset)};
  }
  std::size_t file() const { return static_cast<std::size_t>(bits >> 48); }
  std::int64_t offset() const { return static_cast<std::int64_t>(bits & kMaxLineOffset); }
  friend auto operator<=>(EntryPlace, EntryPlace) = default;
};

// The file record of a temporary file, 29 bytes on disk, little-endian:
// filename[13] (NUL-terminated), filesize, filedate, the low 32 bits of the
// entry's offset, a 16-bit word with its bits 32 to 47, its file index
// (16-bit). An offset below 2 GiB leaves that word 0, as a 32-bit offset
// would; an FMS file may reach 256 TiB before an entry cannot be recorded.
struct FileRecord {
  std::array<char, 13> filename{};
  std::int32_t filesize = 0;
  std::int32_t filedate = 0;
  EntryPlace place;  // offset 0 to kMaxLineOffset, file 0 to 65535

  std::string_view name() const;  // up to the terminator
};
inline constexpr std::size_t kFileRecordSize = 29;

// Encodes the record into 29 bytes.
void encode_filerec(const FileRecord& r, unsigned char out[kFileRecordSize]);
FileRecord decode_filerec(const unsigned char in[kFileRecordSize]);

// Name of the temporary file of a code, in the working directory.
std::string tempfile_name(std::string_view code);

}  // namespace qx
