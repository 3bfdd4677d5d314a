// Naming the site's pages after the directories.
#include "quilldex/site/site_names.h"

#include "textfile/ascii.h"

namespace qx {
namespace {

// Turns directory names into the file names of pages and keeps them apart. SiteNames::take cleans
// a name with site_base_name, tries numbered bases until all_free finds no page stem in taken_,
// then enters those stems. The result therefore depends on the order of the calls to take.
constexpr std::size_t kMaxBase = 64;

// The name of page 1 or later without ".html".
std::string page_stem(std::string_view base, std::size_t page) {
  std::string s(base);
  if (page > 1) {
    s += '-';
    s += std::to_string(page);
  }
  return s;
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::size_t site_page_count(std::int64_t files) {
  if (files <= kSiteEntriesPerPage) return 1;
  // Rounds up: 2001 entries give (2001 + 1999) / 2000 = 2 pages.
  return static_cast<std::size_t>((files + kSiteEntriesPerPage - 1) / kSiteEntriesPerPage);
}

std::string site_base_name(std::string_view dir_name) {
  std::string base;
  for (char c : dir_name.substr(0, kMaxBase)) {
    c = lower_ascii(c);
    base += is_name_byte(c) ? c : '-';
  }
  if (base.empty()) base = "dir";
  return base;
}

std::string site_page_file(std::string_view base, std::size_t page) {
  std::string f = page_stem(base, page);
  f += ".html";
  return f;
}

bool is_site_file_name(std::string_view name) {
  constexpr std::string_view kExt = ".html";
  if (name.size() <= kExt.size() || !name.ends_with(kExt)) return false;
  for (char c : name.substr(0, name.size() - kExt.size()))
    if (!is_name_byte(c)) return false;
  return true;
}

SiteNames::SiteNames() : taken_{"index"} {}

bool SiteNames::all_free(std::string_view base, std::size_t pages) const {
  for (std::size_t p = 1; p <= pages; ++p)
    if (taken_.count(page_stem(base, p)) != 0) return false;
  return true;
}

std::string SiteNames::take(std::string_view dir_name, std::size_t pages) {
  const std::string name = site_base_name(dir_name);
  std::string base = name;
  // Each try numbers the cleaned name, not the last try. After a "GAMES" of three pages, a second
  // one of one page fails at "games", "games-2" and "games-3" and gets "games-4".
  for (std::size_t n = 2; !all_free(base, pages); ++n) base = page_stem(name, n);
  for (std::size_t p = 1; p <= pages; ++p) taken_.insert(page_stem(base, p));
  return base;
}

}  // namespace qx
