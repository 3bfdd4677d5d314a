// The file of one web rendition (the HTML page or the JSON catalogue),
// replaced as the master list is: written to a new file beside its path,
// synced and closed at finish, renamed into place at commit; dropped,
// with the old file left as it was, when the run fails before that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quilldex/list/list_replacement.h"
#include "textfile/text_writer.h"

namespace qx {

class WebFile {
 public:
  // kind names the file in messages: "HTML" gives "Unable to open HTML
  // file" and "Unable to write HTML file", with the path as written.
  // Creates the new file; throws FatalError when it cannot.
  WebFile(const std::string& path, std::string_view kind);

  // Appends bytes as they are. Every few megabytes the system is asked to
  // start writing them to the disk, so the sync at finish has little left
  // to wait for.
  void write(std::string_view bytes);
  // Throws FatalError when a write so far has failed (a full disk is
  // reported as soon as it is seen, not only at the end).
  void check();
  // Writes out what is buffered, syncs and closes; throws when it cannot.
  void finish();
  // Puts the finished file in place of the old one.
  void commit() { file_.commit(); }

 private:
  ListReplacement file_;
  TextWriter out_;
  int fd_ = -1;                  // the writer's, for starting write-back
  std::size_t since_start_ = 0;  // bytes written since write-back was last started
};

}  // namespace qx
