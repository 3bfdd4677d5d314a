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
  return ec == std::errc() && ptr == end && days >= 1 && days <= kMaxDays;
}

const OutputKind* output_kind(std::string_view option) {
  for (const OutputKind& k : output_kinds())
    if (k.option == option) return &k;
  return nullptr;
}

// What an output's option needs when its words are missing or wrong.
std::string needs(const OutputKind& kind) {
  std::string s(kind.option);
  switch (kind.args) {
    case OutputArgs::kPath:
      s += " needs a path";
      break;
    case OutputArgs::kDaysPath:
      s += " needs a number of days from 1 to ";
      s += std::to_string(kMaxDays);
      s += " and a path";
      break;
    case OutputArgs::kDir:
      s += " needs a directory";
      break;
  }
  return s;
}

std::string given_twice(std::string_view option) {
  std::string s(option);
  s += " is given more than once";
  return s;
}

// A URL the feed can give as it is: http:// or https://, then printable
// ASCII without blanks.
bool is_site_url(std::string_view s) {
  if (!s.starts_with("http://") && !s.starts_with("https://")) return false;
  for (char c : s)
    if (c <= ' ' || c > '~') return false;
  return true;
}

OutputRequest* asked_for(std::vector<OutputRequest>& asked, std::string_view option) {
  for (OutputRequest& r : asked)
    if (r.kind != nullptr && r.kind->option == option) return &r;
  return nullptr;
}

}  // namespace

ParsedCommand parse_command_line(int argc, const char* const* argv) {
  ParsedCommand p;
  if (argc == 2) {
    std::string_view only = argv[1];
    if (only == "--help") return p.kind = ParsedCommand::Kind::kHelp, p;
    if (only == "--version") return p.kind = ParsedCommand::Kind::kVersion, p;
  }
  const auto kinds = output_kinds();
  std::vector<OutputRequest> asked(kinds.size());  // by the kind's row
  bool options = false;
  std::string site_url;  // --site-url, the feed's
  int i = 1;
  // Options: words known as options, up to "--" or the first other word.
  // An unknown word that begins with "--" is the configuration path, as
  // any single argument always was.
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    auto word = [&](std::string& into) {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--") {
      options = true;
      ++i;
      break;
    }
    if (a == "--check") {
      if (p.line.check) return usage(given_twice(a));
      p.line.check = options = true;
      continue;
    }
    if (a == "--fix") {
      if (p.line.fix) return usage(given_twice(a));
      p.line.fix = options = true;
      continue;
    }
    if (a == "--site-url") {
      if (!site_url.empty()) return usage(given_twice(a));
      if (!word(site_url) || !is_site_url(site_url))
        return usage("--site-url needs a URL beginning with http:// or https://");
      options = true;
      continue;
    }
    const OutputKind* kind = output_kind(a);
    if (kind == nullptr) break;
    options = true;
    OutputRequest& r = asked[static_cast<std::size_t>(kind - kinds.data())];
    if (r.kind != nullptr) return usage(given_twice(a));
    r.kind = kind;
    if (kind->args == OutputArgs::kDaysPath) {
      if (i + 1 >= argc || !parse_days(argv[i + 1], r.days)) return usage(needs(*kind));
      ++i;
    }
    if (!word(r.path)) return usage(needs(*kind));
  }
  // The feed holds the new-files list's entries, and only it has links.
  if (OutputRequest* feed = asked_for(asked, "--atom")) {
    const OutputRequest* new_files = asked_for(asked, "--new-files");
    if (new_files == nullptr)
      return usage("--atom needs --new-files DAYS PATH: the feed holds the new files");
    feed->days = new_files->days;
    feed->url = site_url;
  } else if (!site_url.empty()) {
    return usage("--site-url needs --atom: it adds the site's links to the feed");
  }
  if (argc - i > 1)
    return usage(options ? "only one configuration file may follow the options" : "");
  if (i < argc) p.line.config_path = argv[i];
  for (OutputRequest& r : asked)
    if (r.kind != nullptr) p.line.outputs.push_back(std::move(r));
  if (p.line.fix && (p.line.check || !p.line.outputs.empty()))
    return usage("--fix takes no other option");
  return p;
}

}  // namespace qx
