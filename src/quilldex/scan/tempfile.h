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

// Creates the temporary file of a code anew with the count 0: a file (or
// link) already at its name is removed first, and the file is made with
// O_EXCL and O_NOFOLLOW, so nothing that stood there before can direct the
// run's writes. False, with errno set, when it cannot be created.
bool create_tempfile(std::string_view code);

// Appends records to the temporary file of a code: open goes to the end of
// the records it holds (before: their number, which the writer keeps, so
// nothing of the file is read back), add_encoded writes records already
// encoded, finish writes the count over the old one (kept to 16 bits, as
// the field holds). Every step returns false, with errno set, on
// failure; the destructor closes a file that finish did not.
class TempfileAppender {
 public:
  TempfileAppender() = default;
  ~TempfileAppender();
  TempfileAppender(const TempfileAppender&) = delete;
  TempfileAppender& operator=(const TempfileAppender&) = delete;

  bool open(std::string_view code, std::uint64_t before);
  bool add_encoded(const unsigned char* recs, std::size_t count);
  bool finish();

 private:
  Fd fd_;
  std::int64_t at_ = 0;  // file offset where the next records go
  std::uint64_t count_ = 0;
};

inline constexpr std::size_t kTempfileChunkRecords = 2048;  // records per read or write

// Gives every record of the code's temporary file to take, in file order,
// a block at a time, and returns their number. Throws FatalError "Unable to
// open tempfile" or "Unable to read tempfile" and the name, with the errno
// of the call that failed, or, for a file whose records do not fill its
// length or do not match its count, or that shrinks while it is read, the
// reason "records missing".
std::size_t load_tempfile(std::string_view code,
                          const std::function<void(std::span<const FileRecord>)>& take);

}  // namespace qx
