// The Atom feed (RFC 4287) of the new files: the entries that the new-files
// list takes (newfiles/new_files.h: dated within the last DAYS days, or
// later), across all directories, newest first (equal dates by name, then
// by directory, then in catalogue order), at most kMaxFeedEntries of them.
// Ids are tag: URIs (RFC 4151) whose authority is the board's title as a
// DNS label and whose date is fixed, so they stay the same from run to run
// and a reader shows each file once: the feed's
// "tag:LABEL,1980:new-files", an entry's
// "tag:LABEL,1980:new-files/DIRECTORY/NAME/YYYY-MM-DD" (bytes other than
// letters, digits and "-._~" percent-encoded). The feed's updated is the
// run's clock; an entry's its date, at midnight UTC. Given the site's URL,
// the feed links to the index and each entry to its directory's page that
// holds it (named as site_names.h names them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/list/entry_tally.h"
#include "quilldex/list/list_sink.h"
#include "quilldex/list/output_file.h"
#include "quilldex/records.h"
#include "quilldex/site/site_names.h"

namespace qx {

inline constexpr std::size_t kMaxFeedEntries = 500;

// The board's title as a DNS label: lower-case letters, digits and '-',
// no '-' at either end, at most 63 characters; "board" when that leaves
// nothing.
std::string tag_label(std::string_view title);

// The bytes with every one but A-Z, a-z, 0-9 and "-._~" written %XX.
void append_percent_encoded(std::string& out, std::string_view bytes);

// One entry of the feed, the fields in code page 437 as the list has them.
struct FeedEntry {
  std::int32_t date = 0;  // yyyymmdd
  std::string name;
  std::string dir;  // the directory's name
  std::size_t dir_index = 0;
  EntryPlace place;
  std::string text;  // the description, then each continuation line, each after an LF
  std::string page;  // the directory's page that shows it; empty without the site's URL
};

// True when a comes before b in the feed.
bool feed_order(const FeedEntry& a, const FeedEntry& b);

struct FeedHead {
  std::string_view title;  // the board's
  int days = 0;
  std::string_view updated;   // RFC 3339
  std::string_view site_url;  // empty: no links
};

// The whole feed, UTF-8; entries in feed order.
std::string atom_feed(const FeedHead& head, const std::vector<FeedEntry>& entries);

// The feed as an output of the list's walk: keeps the first kMaxFeedEntries
// new entries in feed order as they come, and writes the feed at the
// totals into a new file beside path, renamed into place at commit.
// "Unable to open Atom file", "Unable to write Atom file" (also when the
// entries differ from the headings and totals of the directories dirs).
class AtomSink final : public ListSink {
 public:
  AtomSink(const std::string& path, int days, std::string site_url, const DirectoryList& dirs);

  void begin(const ListStart& start) override;
  void begin_section(const Directory& dir, std::int64_t files, std::int64_t bytes) override;
  void entry(const ListEntry& e) override;
  void end_section() override;
  void totals(std::int64_t files, std::int64_t bytes) override;
  void finish() override;
  void commit() override;

 private:
  OutputFile file_;
  EntryTally tally_;
  int days_;
  std::string site_url_;
  std::string title_, updated_;
  std::int32_t first_date_ = 0;
  SiteNames names_;  // the site's, for the pages' names
  std::string dir_, base_;
  std::size_t dir_index_ = 0;
  std::int64_t in_section_ = 0;  // entries of the section so far
  std::vector<FeedEntry> kept_;  // a heap whose top comes last
};

}  // namespace qx
