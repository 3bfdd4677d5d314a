// Reading the options and the configuration path.
#include "quilldex/command_line.h"

#include <charconv>
#include <string_view>

namespace qx {
namespace {

ParsedCommand usage(std::string error) {
  ParsedCommand p;
  p.kind = ParsedCommand::Kind::kUsageError;
  p.error = std::move(error);
  return p;
}

bool parse_days(std::string_view s, int& days) {
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, days);
  return ec == std::errc() && ptr == end && days >= 1 && days <= kMaxNewFilesDays;
}

// A URL the feed can give as it is: http:// or https://, then printable
// ASCII without blanks.
bool is_site_url(std::string_view s) {
  if (!s.starts_with("http://") && !s.starts_with("https://")) return false;
  for (char c : s)
    if (c <= ' ' || c > '~') return false;
  return true;
}

}  // namespace

ParsedCommand parse_command_line(int argc, const char* const* argv) {
  ParsedCommand p;
  if (argc == 2) {
    std::string_view only = argv[1];
    if (only == "--help") return p.kind = ParsedCommand::Kind::kHelp, p;
    if (only == "--version") return p.kind = ParsedCommand::Kind::kVersion, p;
  }
  int i = 1;
  // Options: words known as options, up to "--" or the first other word.
  // An unknown word that begins with "--" is the configuration path, as
  // any single argument always was.
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--") {
      ++i;
      break;
    } else if (a == "--html") {
      if (!value(p.line.html_path)) return usage("--html needs a path");
    } else if (a == "--json") {
      if (!value(p.line.json_path)) return usage("--json needs a path");
    } else if (a == "--new-files") {
      if (i + 1 >= argc || !parse_days(argv[i + 1], p.line.new_files_days))
        return usage("--new-files needs a number of days from 1 to 3650 and a path");
      ++i;
      if (!value(p.line.new_files_path))
        return usage("--new-files needs a number of days from 1 to 3650 and a path");
    } else if (a == "--site") {
      if (!value(p.line.site_dir)) return usage("--site needs a directory");
    } else if (a == "--atom") {
      if (!value(p.line.atom_path)) return usage("--atom needs a path");
    } else if (a == "--site-url") {
      if (!value(p.line.site_url) || !is_site_url(p.line.site_url))
        return usage("--site-url needs a URL beginning with http:// or https://");
    } else if (a == "--check") {
      p.line.check = true;
    } else {
      break;
    }
  }
  if (!p.line.atom_path.empty() && p.line.new_files_days == 0)
    return usage("--atom needs --new-files DAYS PATH: the feed holds the new files");
  if (!p.line.site_url.empty() && p.line.atom_path.empty())
    return usage("--site-url needs --atom: it adds the site's links to the feed");
  if (argc - i > 1) return usage("");
  if (i < argc) p.line.config_path = argv[i];
  return p;
}

}  // namespace qx
