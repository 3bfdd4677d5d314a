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
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "quilldex/records.h"
#include "textfile/fd.h"

namespace qx {

// Creates (or truncates) the temporary file of a code with the count 0.
// False, with errno set, when it cannot be created.
bool create_tempfile(std::string_view code);

// Appends records to the temporary file of a code: open reads the count and
// goes to the end, add_encoded writes records already encoded (the count
// grows by their number, kept to 16 bits as the field holds), finish writes
// the count over the old one. Every step returns false, with errno set, on
// failure; the destructor closes a file that finish did not.
class TempfileAppender {
 public:
  TempfileAppender() = default;
  ~TempfileAppender();
  TempfileAppender(const TempfileAppender&) = delete;
  TempfileAppender& operator=(const TempfileAppender&) = delete;

  bool open(std::string_view code);
  bool add_encoded(const unsigned char* recs, std::size_t count);
  bool finish();

 private:
  Fd fd_;
  std::int64_t at_ = 0;  // file offset where the next records go
  std::uint16_t count_ = 0;
};

// Number of whole records in the temporary file of a code, by its length.
// False when the file cannot be opened (such a code contributes nothing).
bool tempfile_count(std::string_view code, std::size_t& count);

// Gives every whole record of the code's temporary file to take, in file
// order, a block at a time; the number is taken from the length, not the
// count field. False when the file cannot be opened or a read fails; the
// blocks given before a failed read were given, so a caller that wants all
// or nothing drops them.
bool load_tempfile(std::string_view code,
                   const std::function<void(std::span<const FileRecord>)>& take);

}  // namespace qx
