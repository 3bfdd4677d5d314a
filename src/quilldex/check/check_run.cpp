// The check's reading edge: every file opened and read as the run would,
// the findings gathered in file order and printed.
#include <algorithm>
#include <cerrno>
#include <new>
#include <unordered_set>

#include "quilldex/check/check.h"
#include "quilldex/fatal_error.h"
#include "quilldex/processors.h"
#include "quilldex/refused_outputs.h"
#include "quilldex/scan/chain.h"
#include "quilldex/setup/config.h"
#include "quilldex/setup/dirfile.h"
#include "textfile/read_helpers.h"

namespace qx {

std::string format_finding(const Finding& f) {
  std::string s = f.file;
  if (f.line > 0) {
    s += " line ";
    s += std::to_string(f.line);
  }
  s += ": ";
  s += f.text;
  return s;
}

namespace {

void append(Findings& to, Findings more) {
  std::move(more.begin(), more.end(), std::back_inserter(to));
}

// The outputs that the run would refuse before writing anything: the list
// among the configuration's findings (line 3), the options' before them.
void add_output_findings(const std::string& config_path, const Config& config,
                         const CodeList& codes, const FmsChain& chain, const CommandLine& command,
                         Findings& found) {
  Findings options;
  for (const RefusedOutput& r : refused_outputs(config_path, config, codes, chain, command)) {
    const std::string what = r.finding();
    if (r.asked == nullptr) {
      auto at = std::find_if(found.begin(), found.end(),
                             [&](const Finding& f) { return f.file != config_path || f.line > 3; });
      found.insert(at, Finding{config_path, 3,
                               "the list file " + r.path + " is " + what +
                                   ", so the run stops (\"" + r.message() +
                                   "\") before writing anything; give the list a path of its own"});
      continue;
    }
    std::string option(r.asked->kind->option);
    if (r.asked->kind->args == OutputArgs::kDaysPath) {
      option += ' ';
      option += std::to_string(r.asked->days);
    }
    option += ' ';
    option += r.path;
    options.push_back(Finding{option, 0,
                              "the output is " + what + ", so the run stops (\"" + r.message() +
                                  "\") before writing anything; give the output a path of its "
                                  "own"});
  }
  found.insert(found.begin(), options.begin(), options.end());
}

// Reads what the run reads, into found; throws FatalError, with the run's
// message, for a file it must read and cannot.
void gather(const CommandLine& command, Findings& found, std::string& note,
            const WorkerBudget& workers) {
  const std::string& config_path = command.config_path;
  TextReader in;
  const Config config = read_config(config_path, in);
  // The lines again from the start (a pipe still holds them in the buffer).
  ConfigCheck lines;
  if (in.seek(0)) lines = check_config(config_path, in, config);
  append(found, std::move(lines.findings));
  PlacesCheck places = check_places(config_path, config, process_environment, lines.settings_moved);
  append(found, std::move(places.findings));
  note = std::move(places.archiver_note);
  std::stable_sort(found.begin(), found.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  in.close();

  DirectoryList dirs;
  if (!in.open(config.dirfile)) fail("Error opening category file", config.dirfile);
  append(found, check_dirfile(config.dirfile, in, dirs));
  if (in.error() != 0) throw FatalError{"Error reading category file", config.dirfile, in.error()};
  in.close();
  const CodeList codes = build_codes(dirs);

  const ResolvedChain chain = resolve_chain(config.fmsfile);
  // A chain that leads back goes round until the table is full: each file
  // is read once here.
  FmsChain files;
  std::unordered_set<std::string> seen;
  for (const FmsFile& f : chain.files) {
    if (!seen.insert(resolve_existing(f.path)).second) break;
    files.push_back(f);
  }
  add_output_findings(config_path, config, codes, files, command, found);
  CatalogueCheck catalogue(config_path, config, dirs, codes, lines.range_as_written);
  catalogue.add_files(files, workers.pool);
  if (files.size() < chain.files.size()) catalogue.add_loop(chain.files[files.size()].path);
  append(found, catalogue.finish());

  for (auto [line, path] : {std::pair{7, &config.headerfile}, std::pair{8, &config.footerfile}}) {
    // An unmapped drive is told among the places; moved settings are not
    // the lines' own.
    if (path->empty() || !unmapped_drive_reason(*path).empty() || lines.settings_moved) continue;
    append(found, check_text_file(config_path, line, *path, in));
    in.close();
  }
}

void print(const Findings& found, std::FILE* out) {
  for (const Finding& f : found) std::fprintf(out, "%s\n", format_finding(f).c_str());
}

}  // namespace

int run_check(const CommandLine& command, std::FILE* out, std::FILE* err) {
  Findings found;
  std::string note;  // what line 9 runs, told after the findings
  try {
    // The check's one budget of worker threads, as a run decides it.
    gather(command, found, note, worker_budget(usable_processors()));
  } catch (const FatalError& e) {
    print(found, out);
    std::fflush(out);
    std::string reason =
        e.reason.empty() && e.err != 0 ? open_failure_reason(e.argument, e.err) : failure_reason(e);
    std::fprintf(err, "quilldex --check: %s %s : %s\n", e.message.c_str(), e.argument.c_str(),
                 reason.c_str());
    return 2;
  } catch (const std::bad_alloc&) {
    print(found, out);
    std::fflush(out);
    std::fprintf(err, "quilldex --check: Unable to allocate memory\n");
    return 2;
  }
  if (found.empty()) std::fputs("no findings\n", out);
  print(found, out);
  if (!note.empty()) std::fprintf(out, "%s\n", note.c_str());
  if (std::fflush(out) != 0 || std::ferror(out)) return 2;
  return found.empty() ? 0 : 1;
}

}  // namespace qx
