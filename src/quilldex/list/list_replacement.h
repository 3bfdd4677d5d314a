// An output of the run (the master list, and any other output file) is
// replaced, never damaged: the new file is written to a file of its own,
// made exclusively (never through a symlink) in the output's directory, and
// renamed over the output path only once it is whole and on the disk. Until
// then the old file is untouched; a run that fails or is ended by a signal
// removes the new file and leaves the old one as it was. The new file keeps
// the old one's permission bits; a symlink at the output path is replaced
// by the file, its target left alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "textfile/fd.h"

namespace qx {

class ListReplacement {
 public:
  // Checks the output path (a directory or anything else that is not a
  // regular file or a symlink cannot be replaced) and creates the new file
  // beside it. Throws FatalError with open_message and the path; commit
  // fails with write_message, and so should the writer of the file.
  explicit ListReplacement(const std::string& path,
                           std::string open_message = "Unable to open output file",
                           std::string write_message = "Unable to write output file");
  // Removes the new file unless it was committed.
  ~ListReplacement();
  ListReplacement(const ListReplacement&) = delete;
  ListReplacement& operator=(const ListReplacement&) = delete;

  // The new file's descriptor, for the writer, which closes it.
  int take_fd();

  // Puts the new file, written, synced and closed, in the output's place.
  // Throws FatalError with the write message and the path.
  void commit();

  const std::string& path() const { return listfile_; }
  const std::string& write_message() const { return write_message_; }

 private:
  void discard();  // closes and removes the new file unless committed

  std::string listfile_;  // as configured, for messages
  std::string open_message_, write_message_;
  std::string host_;  // the list path on this system
  std::string new_path_;
  Fd fd_;
  bool committed_ = false;
};

// One of the run's named files: what it is ("config", "directory", "FMS",
// "header", "footer", "tempfile", "master list", ...) and its path as
// configured.
using NamedInput = std::pair<std::string, std::string>;

// The first of the named files that the output path names, or null: the
// same device and inode when both exist, else the same path on this system
// with the last names compared as DOS compares them, a-z as A-Z (so files
// the run has yet to create are compared too, as the DOS name rules will
// open them). Named files with an empty path are passed over.
const NamedInput* output_among(const std::string& output, const std::vector<NamedInput>& named);

// Throws FatalError "Output file is also the <what> file" with the output
// path and no errno (err 0) when output_among finds one.
void refuse_output_among(const std::string& output, const std::vector<NamedInput>& named);

}  // namespace qx
