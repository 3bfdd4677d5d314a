// The temporary files "$QXTEMP." + code in the working directory: a 16-bit
// little-endian count followed by 29-byte file records. The count field only
// holds the low 16 bits of the true number, so readers take the number of
// records from the file's length: (size - 2) / 29.
//
// Every open refuses a symlink (O_NOFOLLOW) and anything that is not a
// regular file, without waiting on a FIFO, so a name planted in a shared
// directory can neither redirect the run's writes nor hold it up. A regular
// file left by an earlier run is reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quilldex/records.h"

namespace qx {

// Creates (or truncates) the temporary file of a code with the count 0.
// False, with errno set, when it cannot be created.
bool create_tempfile(std::string_view code);

// Appends records to the temporary file of a code through one buffer: open
// reads the count and goes to the end, add queues a record (the count grows
// by one, kept to 16 bits as the field holds), finish writes what is queued
// and the count over the old one. Every step returns false, with errno set,
// on failure; the destructor closes a file that finish did not. add_encoded
// appends records already encoded, written at once.
class TempfileAppender {
 public:
  TempfileAppender() = default;
  ~TempfileAppender();
  TempfileAppender(const TempfileAppender&) = delete;
  TempfileAppender& operator=(const TempfileAppender&) = delete;

  bool open(std::string_view code);
  bool add(const filerec& r);
  bool add_encoded(const unsigned char* recs, std::size_t count);
  bool finish();

 private:
  bool write_buffer();

  int fd_ = -1;
  std::int64_t at_ = 0;  // file offset where the buffer goes
  std::uint16_t count_ = 0;
  std::vector<unsigned char> buf_;
};

// The same for a whole array of records at once.
bool append_tempfile(std::string_view code, std::span<const filerec> recs);

// Number of whole records in the temporary file of a code, by its length.
// False when the file cannot be opened (such a code contributes nothing).
bool tempfile_count(std::string_view code, std::size_t& count);

// Appends every whole record of the code's temporary file to out, in file
// order; the number is taken from the length, not the count field. False
// when the file cannot be opened (out is then unchanged).
bool load_tempfile(std::string_view code, std::vector<filerec>& out);

}  // namespace qx
