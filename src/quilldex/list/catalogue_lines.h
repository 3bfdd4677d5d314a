// Copying an entry's own catalogue lines into the master list: the entry
// line at its stored offset, then its continuation lines (below it in a TOP
// file, above it, nearest first, in any other), each trimmed of its line
// end, directory-code field and trailing blanks, and queued in a line buffer
// that is written out at the end of each section or when it reaches its
// memory budget.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/records.h"
#include "quilldex/status_panel.h"
#include "textfile/block_reader.h"
#include "textfile/text_reader.h"
#include "textfile/text_writer.h"

namespace qx {

inline constexpr std::size_t kDefaultLineBudget = 4u << 20;  // bytes of queued text
inline constexpr std::size_t kCatalogueWindowLines = 6;      // lines fetched around an entry

// The queue of output lines, in the order they were added. The budget says
// when it is flushed (a budget of 1, or 0, flushes after every line); the
// lines themselves pass on to the list's writer whenever a small staging
// block fills, which stays in the processor's cache, rather than all held
// until the flush and copied out of main memory again.
struct LineBuffer {
  static constexpr std::size_t kStaging = 16u << 10;
  explicit LineBuffer(std::size_t budget_bytes = kDefaultLineBudget) : budget(budget_bytes) {
    text.reserve(kStaging + TextReader::kPieceMax);
  }
  std::string text;      // lines queued and not yet passed on, each ending in LF
  std::size_t held = 0;  // bytes queued since the last flush
  std::size_t budget;
};

// Writes the queued lines to the list, in order, and empties the queue.
void flush_onodes(TextWriter& out, LineBuffer& buf);

// Reads an entry's lines from an open catalogue: the line at offset, then
// its continuation lines, upload lines passed over. emit gets each line as
// read and true for the entry line. The upward walk (not a TOP file) goes
// to reclen bytes before the start of the line read last (2 x reclen back
// from the position after a line of reclen bytes, but on line starts even
// when a line is not that long) and stops at a negative position or when
// reclen is not positive. An entry line that cannot be read (the file
// shrank) emits nothing.
void walk_entry_lines(BlockReader& in, std::int64_t offset, bool top, int reclen,
                      const std::function<void(std::string_view, bool)>& emit);

// Where a record's lines are: all that copying them needs, in 8 bytes, as
// whole sections of them wait queued for reading. The offset takes 0 to
// kMaxLineOffset, the file any index of the chain.
struct EntryPlace {
  std::int64_t lineoffset : 49;
  std::int64_t fmsindex : 15;
};
static_assert(sizeof(EntryPlace) == 8);

// The chain's files held open for the whole list phase (each opened when a
// record first needs it), every entry read through a small window: the
// entry line and the lines beside it arrive with one positioned read in the
// usual case. Each walk starts with an empty window, so it sees the file as
// it is then, exactly as opening the file for the record would.
class CatalogueFiles {
 public:
  // window: bytes fetched at a time; 0 for kCatalogueWindowLines records
  // (256 bytes at least, 4096 at most): an entry, four continuation lines
  // and the line that ends the run.
  CatalogueFiles(const FmsChain& tab, int reclen, std::size_t window = 0);
  // Opens the file of a chain index unless it is open. Fails with "Unable
  // to open FMS file" and the path (for an index outside the chain,
  // "number" and the index, with EINVAL).
  void open_file(std::int16_t fmsindex);
  // The record's lines as walk_entry_lines gives them, its file opened
  // first if need be.
  void walk(const FileRecord& rec, const std::function<void(std::string_view, bool)>& emit);
  // Bytes of file fetched around an entry at a time.
  std::size_t window() const { return window_; }

  // Walks entries of files already opened with open_file through windows of
  // its own over the same descriptors, so each thread that reads has one.
  // The files must stay open (the CatalogueFiles alive) while it is used.
  class Walker {
   public:
    explicit Walker(const CatalogueFiles& files);
    ~Walker();
    // Walks the entry at `at`. When its own window does not hold the entry
    // line, one read fetches the file up to span_end, so entries of the
    // same file read in offset order up to there need no read of their own.
    void walk(EntryPlace at, std::int64_t span_end,
              const std::function<void(std::string_view, bool)>& emit);
    // Drops the windows: the next walks read the files as they are then.
    void forget();

   private:
    const CatalogueFiles& files_;
    std::vector<std::unique_ptr<BlockReader>> readers_;  // by chain index
  };

 private:
  std::unique_ptr<BlockReader> make_reader(std::size_t index) const;

  const FmsChain& tab_;
  int reclen_;
  std::size_t window_;
  std::vector<std::unique_ptr<BlockReader>> readers_;  // by chain index; they own the files
};

// The text of an output line from a line as read, appended to text: the
// last four characters dropped (LF and the directory-code field of a whole
// line), then trailing blanks, then one LF added. A piece of fewer than
// four characters (only in a damaged file) yields an empty line.
void append_output_line(std::string& text, std::string_view piece);

// Queues an output line already trimmed, its LF included; when the budget
// is reached the queue is flushed to out, and the flush after an entry line
// first clears the status line (the scale).
void queue_output_line(std::string_view line, bool entry, LineBuffer& buf, TextWriter& out,
                       StatusPanel& status);

}  // namespace qx
