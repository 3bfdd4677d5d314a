// A web rendition's file: the list's replacement with messages of its own.
#include "quilldex/web/web_file.h"

#include <cerrno>

#include "quilldex/fatal_error.h"

namespace qx {

WebFile::WebFile(const std::string& path, std::string_view kind)
    : file_(path, "Unable to open " + std::string(kind) + " file",
            "Unable to write " + std::string(kind) + " file") {
  out_.attach(file_.take_fd());
}

void WebFile::check() {
  if (!out_.failed()) return;
  errno = out_.error();
  fail(file_.write_message(), file_.path());
}

void WebFile::finish() {
  out_.sync();
  if (!out_.close()) fail(file_.write_message(), file_.path());
}

}  // namespace qx
