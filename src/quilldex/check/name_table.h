// The entry names of a whole chain, each with the place it was first listed
// and the set of directories its code belongs to: for the names listed in
// two places. Names compare as DOS compares them (a-z as A-Z). One flat
// table of 24-byte slots, probed in place: a board of a million names is
// looked up in one pass, without a node per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qx {

class NameTable {
 public:
  struct Listed {
    std::uint32_t dirset = 0;  // below 2^31
    std::size_t file = 0;      // below 2^16
    std::int64_t line = 0;     // below 2^48
  };
  enum class Met {
    kFirst,      // a new name, kept with `here`
    kAgain,      // under the same set of directories, or told before
    kElsewhere,  // first met under another set: `first` is where it was
  };
  // The name (at most 12 bytes) met at `here`. A name is kElsewhere once.
  Met meet(std::string_view name, const Listed& here, Listed& first);

 private:
  struct Slot {
    char key[12];
    std::uint32_t dirset;  // +1, 0 for an empty slot; the top bit once told
    std::uint64_t place;   // file << 48 | line
  };
  void grow();
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  int shift_ = 64;  // 64 - log2 of the slots
};

}  // namespace qx
