// The records that the phases of quilldex hand one another: the
// configuration, the directory and code lists, the FMS chain table and the
// 29-byte file record of the temporary files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The configuration file's settings. Paths and titles are kept whole, however
// long; sorttype and revsort hold a character, or -1 where the file ended.
struct cfg {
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
struct dnode {
  std::string name;
  std::vector<std::string> codes;
  std::string desc;
};
using dnode_list = std::vector<dnode>;

// The distinct directory codes in order of first appearance; a code's index
// is its bucket number.
struct cnode {
  std::string code;
};
using cnode_list = std::vector<cnode>;

// One file of the FMS chain.
struct fmsentry {
  std::string path;
  bool topflag = false;
};
inline constexpr std::size_t kMaxChain = 50;
using fmstab = std::vector<fmsentry>;  // at most kMaxChain entries, in chain order

// The file record of a temporary file, 29 bytes on disk, little-endian:
// filename[13] (NUL-terminated), filesize, filedate, the low 32 bits of
// lineoffset, a 16-bit word with its bits 32 to 47, fmsindex (16-bit). An
// offset below 2 GiB leaves that word 0, as a 32-bit offset would; an FMS
// file may reach 256 TiB before an entry cannot be recorded.
struct filerec {
  std::array<char, 13> filename{};
  std::int32_t filesize = 0;
  std::int32_t filedate = 0;
  std::int64_t lineoffset = 0;  // 0 to kMaxLineOffset
  std::int16_t fmsindex = 0;

  std::string_view name() const;  // up to the terminator
};
inline constexpr std::size_t kFilerecSize = 29;
inline constexpr std::int64_t kMaxLineOffset = (std::int64_t{1} << 48) - 1;

// Encodes the record into 29 bytes.
void encode_filerec(const filerec& r, unsigned char out[kFilerecSize]);
filerec decode_filerec(const unsigned char in[kFilerecSize]);

// Name of the temporary file of a code, in the working directory.
std::string tempfile_name(std::string_view code);

}  // namespace qx
