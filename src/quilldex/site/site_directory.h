// Where the site is written and how it replaces the old one. The pages are
// written into a new directory made beside the site's (".NAME.new.XXXXXX"
// in the same parent), synced, and swapped in at commit by one rename that
// exchanges the two directories (renameat2 RENAME_EXCHANGE), so a reader
// finds the old site whole or the new one whole, never a mix; the old
// pages, now at the hidden name, are then removed, pages of directories
// that went with them. Where the file system cannot exchange, the old
// directory is renamed aside and the new one into its place: for that
// moment there is no site, never a mixed one. Until the commit the old site
// is untouched; a failure or a terminating signal removes the new
// directory. A symlink at the site's path is replaced by the directory, its
// target left alone.
//
// An existing site directory may hold only what the site makes (regular
// files named as site_names.h names pages): the swap would take anything
// else away with the old pages, so such a directory is refused instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quilldex/list/output_refusal.h"
#include "textfile/fd.h"
#include "textfile/text_writer.h"

namespace qx {

class SiteDirectory {
 public:
  // Checks the site's path and makes the new directory: "Unable to open
  // site directory" and the path as written. workers: the run's pool
  // workers, some of which share out the syncs and removals of the pages.
  explicit SiteDirectory(const std::string& path, unsigned workers = 0);
  // Removes the new directory unless it was committed.
  ~SiteDirectory();
  SiteDirectory(const SiteDirectory&) = delete;
  SiteDirectory& operator=(const SiteDirectory&) = delete;

  // A new file of the new directory, open for writing: its descriptor.
  int create(std::string_view name);
  // Syncs every file created, each closed by now, and the new directory.
  void finish();
  // Puts the new directory in the old one's place. The old site is removed
  // when this object goes (off the run's way: the sinks are let go of on a
  // thread of their own), until then noted for a signal to remove.
  void commit();

  const std::string& path() const { return path_; }
  // "Unable to write site directory": every failure after the start, with
  // the errno or with a reason that no errno names.
  [[noreturn]] void fail_write(int err) const;
  [[noreturn]] void fail_write(std::string reason) const;

 private:
  void discard();

  std::string path_;  // as written, for messages
  std::string host_;  // on this system, without trailing slashes
  unsigned workers_;
  std::string new_path_;
  std::string old_site_;            // where the old site is after the commit, until removed
  std::vector<std::string> files_;  // created in the new directory
  Fd new_fd_;
  bool old_exists_ = false;
  bool committed_ = false;
};

// One page of the site as it is written: text gathered and written out a
// few dozen kilobytes at a time; at finish the rest, write-back started and
// the file closed (SiteDirectory::finish syncs it). A failed write fails the
// run with "Unable to write site directory".
class SiteFile {
 public:
  SiteFile(SiteDirectory& dir, std::string_view name);
  std::string& text() { return text_; }
  void put();  // writes the text out once it has grown
  void finish();

 private:
  void check();
  SiteDirectory& dir_;
  int fd_;  // the writer's, for starting write-back
  TextWriter out_;
  std::string text_;
};

// The first of the named files (the run's inputs, temporary files, the
// list, its archive, the other outputs) that the site's directory holds,
// which the swap would take away; null when it holds none of them (or does
// not exist yet).
const NamedInput* file_in_site(const std::string& site, const std::vector<NamedInput>& named);

}  // namespace qx
