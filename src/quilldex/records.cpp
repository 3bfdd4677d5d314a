// The 29-byte file record layout and the temporary file names.
#include "quilldex/records.h"

#include <cstring>

namespace qx {
namespace {

// Going through unsigned and writing one byte at a time keeps the layout the same whatever the
// host's byte order or alignment: -2 is written as FE FF FF FF.
void put32(unsigned char* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

std::int32_t get32(const unsigned char* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::string_view FileRecord::name() const {
  // The search is bounded by the array, so a name that fills all 13 bytes without a terminator
  // comes back whole. The view points into this record and must not outlive it.
  const char* end = static_cast<const char*>(std::memchr(filename.data(), '\0', filename.size()));
  return std::string_view(filename.data(), end ? end - filename.data() : filename.size());
}

void encode_filerec(const FileRecord& r, unsigned char out[kFileRecordSize]) {
  std::memcpy(out, r.filename.data(), 13);
  put32(out + 13, r.filesize);
  put32(out + 17, r.filedate);
  // The 48-bit offset is split: its low 32 bits go to bytes 21 to 24, the rest to 25 and 26.
  // Offset 0x100000002 gives 02 00 00 00 01 00.
  auto offset = static_cast<std::uint64_t>(r.place.offset());
  put32(out + 21, static_cast<std::int32_t>(static_cast<std::uint32_t>(offset)));
  out[25] = static_cast<unsigned char>(offset >> 32);
  out[26] = static_cast<unsigned char>(offset >> 40);
  auto idx = static_cast<std::uint16_t>(r.place.file());
  out[27] = static_cast<unsigned char>(idx);
  out[28] = static_cast<unsigned char>(idx >> 8);
}

FileRecord decode_filerec(const unsigned char in[kFileRecordSize]) {
  FileRecord r;
  std::memcpy(r.filename.data(), in, 13);
  r.filesize = get32(in + 13);
  r.filedate = get32(in + 17);
  // The cast to uint32_t comes before the widening because get32 returns a signed value: low bits
  // 0x80000000 would otherwise be sign-extended and set every bit above them.
  const auto offset = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(get32(in + 21))) |
      static_cast<std::uint64_t>(in[25]) << 32 | static_cast<std::uint64_t>(in[26]) << 40);
  r.place = EntryPlace::at(static_cast<std::uint16_t>(in[27] | in[28] << 8), offset);
  return r;
}

std::string tempfile_name(std::string_view code) {
  return "$QXTEMP." + std::string(code);
}

}  // namespace qx
