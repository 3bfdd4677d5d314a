// The file of one web rendition (the HTML page or the JSON catalogue),
// replaced as the master list is: written to a new file beside its path,
// synced and closed at finish, renamed into place at commit; dropped,
// with the old file left as it was, when the run fails before that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quilldex/list/list_replacement.h"
#include "textfile/fd.h"
#include "textfile/text_writer.h"

namespace qx {

class WebFile {
 public:
  // kind names the file in messages: "HTML" gives "Unable to open HTML
  // file" and "Unable to write HTML file", with the path as written.
  // Creates the new file; throws FatalError when it cannot.
  WebFile(const std::string& path, std::string_view kind);

  // The text gathered for the file: the sink appends to it, put() writes
  // it out once it has grown.
  std::string& text() { return text_; }
  // Writes the text out when it has grown past a few dozen kilobytes, so
  // memory stays the same however large the file; throws FatalError when
  // a write so far has failed (a full disk is reported as soon as it is
  // seen, not only at the end).
  void put();
  // Writes out the rest, syncs and closes; throws when it cannot.
  void finish();
  // Puts the finished file in place of the old one.
  void commit() { file_.commit(); }

 private:
  void write_out();  // the text to the writer, write-back started now and then
  void check();

  ListReplacement file_;
  // The old file, held open from the start: the commit's rename then only
  // takes its name, and its blocks are freed when this closes, with the
  // sink, wherever the sink goes (on a thread of its own, off the run's
  // way). Not open when there was none.
  Fd old_;
  TextWriter out_;
  std::string text_;
  int fd_ = -1;                  // the writer's, for starting write-back
  std::size_t since_start_ = 0;  // bytes written since write-back was last started
};

}  // namespace qx
