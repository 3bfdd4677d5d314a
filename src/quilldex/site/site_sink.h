// The board's web site as an output of the list's walk: index.html and each
// directory's pages (site_pages.h, named as site_names.h says), written as
// the walk hands the blocks over into a new directory beside the site's,
// which replaces the old site at commit (site_directory.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quilldex/list/entry_tally.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/site/site_directory.h"
#include "quilldex/site/site_names.h"
#include "quilldex/site/site_pages.h"

namespace qx {

class SiteSink final : public ListSink {
 public:
  // dirs: the directories the walk will give sections for, whose counts the
  // pages' entries must match. Makes the new directory beside path:
  // "Unable to open site directory". workers: the run's pool workers
  // (SiteDirectory).
  SiteSink(const std::string& path, const DirectoryList& dirs, unsigned workers = 0);

  void begin(const ListStart& start) override;
  void header_text(std::string_view text) override;
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override;
  void entry(const ListEntry& e) override;
  void end_section() override;
  void footer_text(std::string_view text) override;
  void totals(std::int64_t files, std::int64_t bytes) override;
  // "Unable to write site directory" when a page could not be written, or
  // when the entries differ from the headings and totals.
  void finish() override;
  void commit() override;

 private:
  void note(std::string_view text);  // header or footer text on the index
  void close_note();
  // The index's table of directories ends, or says there are none; once.
  void end_directories();
  void open_page();  // the next page of the section
  void close_page();

  SiteDirectory dir_;
  SiteFile index_;
  SiteNames names_;
  EntryTally tally_;
  // What the walk began with, for the head of every page.
  std::string title_;
  RunClock clock_;
  SortOrder order_ = SortOrder::kName;
  const FmsChain* chain_ = nullptr;
  bool in_note_ = false, in_footer_ = false;
  bool had_sections_ = false, directories_ended_ = false;
  // The section being written.
  Directory section_;
  std::int64_t files_ = 0, bytes_ = 0;
  std::string base_;
  SitePage page_;
  std::int64_t done_ = 0;  // entries of the section written
  std::optional<SiteFile> file_;
};

}  // namespace qx
