// A web rendition's file: the list's replacement with messages of its own.
#include "quilldex/web/web_file.h"

#include <cerrno>

#include "quilldex/fatal_error.h"

namespace qx {

WebFile::WebFile(const std::string& path, std::string_view kind)
    : path_(path), write_message_("Unable to write " + std::string(kind) + " file") {
  file_ = std::make_unique<ListReplacement>(path);
  out_.attach(file_->take_fd());
}

void WebFile::check() {
  if (!out_.failed()) return;
  errno = out_.error();
  fail(write_message_, path_);
}

void WebFile::finish() {
  out_.sync();
  if (!out_.close()) fail(write_message_, path_);
}

void WebFile::commit() {
  file_->commit();
}

}  // namespace qx
