// The table of entry names.
#include "quilldex/check/name_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "textfile/ascii.h"

namespace qx {
namespace {

// Finds a name by open addressing: its key, at most 12 bytes in upper case, is hashed, the top
// bits of the hash give the first slot, and the probe steps on, wrapping at the end, until the key
// or an empty slot turns up. No slot is ever cleared, so an empty one proves the name new. meet()
// grows the table before it probes, since growing moves the slots.
constexpr std::uint32_t kTold = 1u << 31;
constexpr std::size_t kFirstSlots = 1 << 12;

std::uint64_t hash_key(const char* key) {
  std::uint64_t a;
  std::uint32_t b;
  std::memcpy(&a, key, 8);
  std::memcpy(&b, key + 8, 4);
  std::uint64_t h = (a ^ (std::uint64_t{b} << 29)) * 0x9E3779B97F4A7C15u;
  h ^= h >> 32;
  return (h ^ b) * 0xC2B2AE3D27D4EB4Fu;
}

}  // namespace

void NameTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  const std::size_t n = old.empty() ? kFirstSlots : 2 * old.size();
  slots_.assign(n, Slot{});
  // The slot count is a power of two: 4096 slots give shift 52, so the top 12 bits pick slot 0 to
  // 4095.
  shift_ = 64 - std::countr_zero(n);
  const std::size_t mask = n - 1;
  for (const Slot& s : old) {
    if (s.dirset == 0) continue;
    std::size_t i = static_cast<std::size_t>(hash_key(s.key) >> shift_);
    while (slots_[i].dirset != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

NameTable::Met NameTable::meet(std::string_view name, const Listed& here, Listed& first) {
  // Kept under three quarters full, so a probe ends soon.
  if (4 * (used_ + 1) > 3 * slots_.size()) grow();
  // The zero fill lets memcmp compare short names over all 12 bytes.
  char key[12] = {};
  const std::size_t n = std::min(name.size(), sizeof key);
  for (std::size_t i = 0; i < n; ++i) key[i] = upper_ascii(name[i]);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(hash_key(key) >> shift_);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.dirset == 0) {
      std::memcpy(s.key, key, sizeof key);
      s.dirset = here.dirset + 1;
      s.place = std::uint64_t{here.file} << 48 | static_cast<std::uint64_t>(here.line);
      ++used_;
      return Met::kFirst;
    }
    if (std::memcmp(s.key, key, sizeof key) != 0) continue;
    // Once told, a name stays kAgain under whatever set follows, and first is left untouched.
    if ((s.dirset & kTold) != 0 || s.dirset - 1 == here.dirset) return Met::kAgain;
    first.dirset = s.dirset - 1;
    first.file = static_cast<std::size_t>(s.place >> 48);
    first.line = static_cast<std::int64_t>(s.place & ((std::uint64_t{1} << 48) - 1));
    s.dirset |= kTold;
    return Met::kElsewhere;
  }
}

}  // namespace qx
