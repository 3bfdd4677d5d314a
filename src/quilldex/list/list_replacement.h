// The master list is replaced, never damaged: the new list is written to a
// new file of its own, made exclusively (never through a symlink) in the
// list's directory, and renamed over the list path only once it is whole
// and on the disk. Until then the old list is untouched; a run that fails
// or is ended by a signal removes the new file and leaves the old list as
// it was. The new list keeps the old one's permission bits; a symlink at
// the list path is replaced by the list, its target left alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "textfile/fd.h"

namespace qx {

class ListReplacement {
 public:
  // Checks the list path (a directory or anything else that is not a
  // regular file or a symlink cannot be replaced) and creates the new file
  // beside it. Throws FatalError "Unable to open output file" and the path.
  explicit ListReplacement(const std::string& listfile);
  // Removes the new file unless it was committed.
  ~ListReplacement();
  ListReplacement(const ListReplacement&) = delete;
  ListReplacement& operator=(const ListReplacement&) = delete;

  // The new file's descriptor, for the writer, which closes it.
  int take_fd();

  // Puts the new file, written, synced and closed, in the list's place.
  // Throws FatalError "Unable to write output file" and the path.
  void commit();

 private:
  void discard();  // closes and removes the new file unless committed

  std::string listfile_;  // as configured, for messages
  std::string host_;      // the list path on this system
  std::string new_path_;
  Fd fd_;
  bool committed_ = false;
};

// One of the run's inputs: what it is ("config", "directory", "FMS",
// "header", "footer") and its path as configured.
using NamedInput = std::pair<std::string, std::string>;

// Throws FatalError "Output file is also the <what> file" with the list
// path (EINVAL) when the list path names the same file, device and inode,
// as one of the inputs; inputs that do not exist are passed over.
void refuse_list_among_inputs(const std::string& listfile, const std::vector<NamedInput>& inputs);

}  // namespace qx
