// The file names of the board's web site: each directory's pages are named
// from its name in the directory file, lower-cased, every byte but a-z, 0-9
// and '-' turned into '-' (so no name can be a path, hidden or anything but
// a page), then "-2", "-3", ... for its second and later pages: "games.html",
// "games-2.html". A name that is taken already (by "index", or by a page of
// an earlier directory) gets the first number that makes all its pages free:
// a second "GAMES" of one page is "games-2.html" when the first has one page,
// "games-4.html" when the first has three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace qx {

// Entries on one page of a directory.
inline constexpr std::int64_t kSiteEntriesPerPage = 2000;

// A directory of files entries has this many pages: at least one, where an
// empty directory says so.
std::size_t site_page_count(std::int64_t files);

// The name of a directory as the site's pages are named (no number added):
// "dir" for a name that gives nothing, at most 64 characters.
std::string site_base_name(std::string_view dir_name);

// The file of a directory's page (from 1): "base.html", "base-2.html", ...
std::string site_page_file(std::string_view base, std::size_t page);

// True for a name that the site makes: a-z, 0-9 and '-' then ".html".
bool is_site_file_name(std::string_view name);

// Gives each directory, in the directory file's order, the base of its
// pages' names, none of them taken before.
class SiteNames {
 public:
  SiteNames();
  std::string take(std::string_view dir_name, std::size_t pages);

 private:
  bool all_free(std::string_view base, std::size_t pages) const;
  std::set<std::string, std::less<>> taken_;  // page names without ".html"
};

}  // namespace qx
