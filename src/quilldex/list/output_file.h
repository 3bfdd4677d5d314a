// One output file of the run (the master list, the HTML page, the JSON
// catalogue, the new-files list, ...), replaced and never damaged: the new
// file is written to a hidden file of its own, ".NAME.new.XXXXXX", made
// exclusively (never through a symlink) in the output's directory, and
// renamed over the output path only at the commit, once it is whole and on
// the disk. Until then the old file is untouched; a run that fails or is
// ended by a signal removes the new file and leaves the old one as it was.
// The new file keeps the old one's permission bits; a symlink at the
// output path is replaced by the file, its target left alone. Every write
// is checked: the first failure is kept and reported by check, finish and
// the writers of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textfile/fd.h"
#include "textfile/text_writer.h"

namespace qx {

class OutputFile {
 public:
  // noun names the file in messages: "HTML file" gives "Unable to open
  // HTML file" and "Unable to write HTML file", with the path as written.
  // write_back_every: after that many bytes the disk is asked to start on
  // what was written (no wait), so the sync at finish waits for less; 0
  // never asks. Checks the output path (a directory or anything else that
  // is not a regular file or a symlink cannot be replaced) and creates the
  // new file beside it; throws FatalError with the open message and the
  // path when it cannot.
  OutputFile(const std::string& path, std::string_view noun, std::size_t write_back_every = 0);
  // Removes the new file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // DOS text: every LF stored as CR LF.
  void write(std::string_view text);
  // Bytes as they are (UTF-8 web files).
  void write_raw(std::string_view bytes);
  // For a sink that gathers its text in a string: once the text holds
  // kPutAt bytes or more, writes it out as it is, empties it and checks.
  void put_raw(std::string& text);
  static constexpr std::size_t kPutAt = 64 * 1024;

  // The writer of the file, for code that writes through one (its
  // failures are this file's, reported by check).
  TextWriter& writer() { return out_; }

  // Asks the disk to start on what was written (no wait), for a writer
  // that goes through writer() and knows when a good part is done.
  void start_write_back();

  // Throws FatalError with the write message and the path when a write so
  // far has failed: a full disk is reported as soon as it is seen.
  void check() const;
  // Throws FatalError with the write message, the path and the reason
  // (for a cause that no errno names, such as "entries differ from the
  // totals").
  [[noreturn]] void fail_write(std::string reason) const;

  // Writes out what is buffered, syncs and closes; throws when it cannot.
  void finish();
  // Puts the new file, finished, in the output's place (a rename, then a
  // sync of the directory). Throws FatalError with the write message and
  // the path when the rename fails; the old file then stays.
  void commit();

  const std::string& path() const { return path_; }

 private:
  void count_written(std::size_t n);  // and start write-back now and then
  void discard();                     // closes and removes the new file unless committed

  std::string path_;  // as written, for messages
  std::string open_message_, write_message_;
  std::string host_;  // the output path on this system
  std::string new_path_;
  // The old file, held open from the start: the commit's rename then only
  // takes its name, and its blocks are freed when this object goes (on the
  // thread and at the time its owner goes, off the commit's way). Not open
  // when there was none.
  Fd old_;
  TextWriter out_;
  int fd_ = -1;  // the writer's, for starting write-back
  std::size_t write_back_every_ = 0;
  std::size_t since_write_back_ = 0;
  bool committed_ = false;
};

}  // namespace qx
