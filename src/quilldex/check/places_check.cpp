// Findings about the places the configuration names: mapped drives, the
// archiver program (not found, or one of Debian's whose archive the run
// cannot use), the list file's directory, the header and footer.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "quilldex/archive/archiver.h"
#include "quilldex/archive/archiver_program.h"
#include "quilldex/check/check.h"
#include "textfile/host_dir.h"
#include "textfile/read_helpers.h"

namespace qx {
namespace {

bool is_program(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

// Where the shell that runs the archiver command finds its first word: the
// file it names when it holds a directory (its drive mapped), else the
// first directory of PATH that has it. False when there is none; found is
// the program, tried the path looked at for a word with a directory.
bool find_program(std::string_view word, const EnvLookup& env, std::string& found,
                  std::string& tried) {
  if (word.find_first_of("/\\") != std::string_view::npos || map_drive(word, env).root.size()) {
    tried = resolve_existing(word, env);
    found = tried;
    return is_program(tried);
  }
  const char* path = env("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0;;) {
    std::size_t colon = dirs.find(':', start);
    std::string_view dir = dirs.substr(start, colon - start);
    found = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(word);
    if (is_program(found)) return true;
    if (colon == std::string_view::npos) return false;
    start = colon + 1;
  }
}

// The command's first word, which the shell looks for.
std::string first_word(const std::string& command) {
  const std::size_t first = std::min(command.find_first_not_of(' '), command.size());
  return command.substr(first, command.find(' ', first) - first);
}

// The file a path leads to, links followed; empty when there is none.
std::string real_file(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string out(real);
  std::free(real);
  return out;
}

// Debian's archivers that the adapters run (by these paths), which given
// the command of their kind themselves make another archive than the one
// the run looks for.
struct ForeignArchiver {
  std::string_view kind;
  const char* program;
  std::string_view who;
};
constexpr ForeignArchiver kForeign[] = {
    {"LHA", "/usr/bin/jlha", "jlha-utils' lha"},
    {"ARJ", "/usr/bin/arj", "Debian's arj"},
};

// The finding for an archiver program (found for line 9's first word) that
// is one of kForeign for line 9's kind, or empty.
std::string foreign_archiver(const Config& config, const std::string& word,
                             const std::string& program) {
  const std::string kind = archiver_kind(config.archiver);
  const std::string real = real_file(program);
  for (const ForeignArchiver& f : kForeign) {
    if (kind != f.kind || real.empty() || real != real_file(f.program)) continue;
    const std::string base = archive_base(config.listfile);
    std::string text = "archiver ";
    text += word;
    text += " runs ";
    text += program;
    if (real != program) text += " (" + real + ")";
    text += ", ";
    text += f.who;
    text += ", which names the archive ";
    text += base;
    if (kind == "LHA") {
      text += ", without the .LZH of ";
      text += archive_name(config.archiver, config.listfile);
      text += " that the run looks for";
    } else {
      text += ".arj, not ";
      text += archive_name(config.archiver, config.listfile);
      text += ", and stores the list under its full path";
    }
    std::string adapter = shipped_adapter_dir();
    adapter += '/';
    for (char c : kind) adapter += static_cast<char>(c - 'A' + 'a');
    if (is_program(adapter)) {
      text += "; write ";
      text += kind;
      text += " alone on the line, which runs the adapter ";
      text += adapter;
    } else {
      text += "; install quilldex's ";
      text += kind;
      text += " adapter (the package puts it in /usr/libexec/quilldex) and name it on the line";
    }
    return text;
  }
  return "";
}

// Why a run could not create the list in dir, or empty when it can.
std::string unwritable(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return "a read-only file system";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

}  // namespace

PlacesCheck check_places(std::string_view config_path, const Config& config, const EnvLookup& env,
                         bool settings_moved) {
  PlacesCheck out;
  auto add = [&](std::int64_t line, std::string text) {
    out.findings.push_back({std::string(config_path), line, std::move(text)});
  };
  const std::string archiver = first_word(config.archiver);
  struct Named {
    int line;
    const std::string& path;
  };
  for (const Named& n :
       {Named{1, config.fmsfile}, Named{2, config.dirfile}, Named{3, config.listfile},
        Named{7, config.headerfile}, Named{8, config.footerfile}, Named{9, archiver}}) {
    std::string unmapped = unmapped_drive_reason(n.path, env);
    if (!unmapped.empty()) {
      add(n.line, n.path + ": " + unmapped + "; set it to the directory that stands for the drive");
    }
  }
  // The program line 9 runs: a PKZIP, LHA or ARJ by its DOS name the
  // adapter installed with quilldex, else what the shell finds. A finding
  // names a program that is not found or is one of Debian's; the note
  // names any other.
  if (!settings_moved && !archiver.empty() && unmapped_drive_reason(archiver, env).empty()) {
    std::string runs;
    if (std::string adapter = dos_name_adapter(config.archiver, shipped_adapter_dir(), env);
        !adapter.empty()) {
      runs =
          adapter + ", the adapter installed with quilldex for " + archiver_kind(config.archiver);
    } else if (std::string found, tried; !find_program(archiver, env, found, tried)) {
      add(9, "archiver " + archiver + " is not found " +
                 (tried.empty() ? std::string("in PATH") : "(tried " + tried + ")") +
                 "; correct the name on the line or install the archiver");
    } else if (std::string foreign = foreign_archiver(config, archiver, found); !foreign.empty()) {
      add(9, foreign);
    } else {
      runs = found;
    }
    if (!runs.empty()) {
      out.archiver_note = "line 9 of ";
      out.archiver_note += config_path;
      out.archiver_note += " runs ";
      out.archiver_note += runs;
    }
  }
  if (!config.listfile.empty() && unmapped_drive_reason(config.listfile, env).empty()) {
    const std::string dir = split_host_path(resolve_for_create(config.listfile, env)).first;
    std::string why = unwritable(dir);
    if (!why.empty()) {
      add(3, "the list file's directory " + dir + " is not writable (" + why +
                 "); correct the path or make the directory writable");
    }
  }
  return out;
}

Findings check_text_file(std::string_view config_path, int line, std::string_view path,
                         TextReader& in) {
  const char* what = line == 7 ? "header file " : "footer file ";
  if (!in.open(path, FileKind::kRegular)) {
    const int err = errno;
    return {{std::string(config_path), line,
             what + std::string(path) + " cannot be opened (" + open_failure_reason(path, err) +
                 "); correct the path, or leave the line empty for none"}};
  }
  if (in.skipped_mark()) return {{std::string(path), 1, std::string(kMarkFinding)}};
  return {};
}

}  // namespace qx
