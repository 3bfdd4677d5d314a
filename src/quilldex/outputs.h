// The outputs a run writes besides the master list, one row each: the
// option that asks for it, the words that follow the option, how messages
// name it, what --help says of it, and what makes its sink. The command
// line, --help, the refusal of paths and the building of the sinks all read
// this table, so adding an output is one sink file, its test and one row.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quilldex/list/list_sink.h"
#include "quilldex/list/output_refusal.h"
#include "quilldex/processors.h"
#include "quilldex/records.h"

namespace qx {

// What follows an output's option.
enum class OutputArgs {
  kPath,      // PATH: the file to write
  kDaysPath,  // DAYS PATH: a number of days (1 to kMaxDays), then the file
  kDir,       // DIR: the directory to write into
};

inline constexpr int kMaxDays = 3650;

struct OutputRequest;

struct OutputKind {
  std::string_view option;  // "--html"
  OutputArgs args;
  // How a refusal names it: "Output file is also the <name> file". Its
  // sink names it in its own open and write messages ("Unable to open
  // HTML file").
  std::string_view name;
  std::string_view help;  // its text in --help, LF between lines
  // Renders behind the list's walk (behind_the_walk), rather than on the
  // walk's thread.
  bool behind;
  // Creates the new file (or files) beside the path and returns the sink,
  // which may use the run's pool workers for work of its own; throws
  // FatalError when it cannot.
  std::unique_ptr<ListSink> (*make)(const OutputRequest& asked, const Catalogue& cat,
                                    const WorkerBudget& workers);
};

// One output asked for on the command line.
struct OutputRequest {
  const OutputKind* kind = nullptr;
  std::string path;  // PATH or DIR, as written
  int days = 0;      // DAYS, for an option that takes them
  // The feed's: the days of --new-files, whose entries it holds, and the
  // site's address of --site-url (empty: none).
  std::string url = {};
};

// Every output, in the order their sinks are built and handed the walk.
std::span<const OutputKind> output_kinds();

// The option and its words as --help shows them: "--new-files DAYS PATH".
std::string option_synopsis(const OutputKind& kind);

// An option's lines of --help: two blanks, the synopsis, the help text
// from column 17 (after two blanks when the synopsis is longer), each
// later line of the text indented to column 17.
void append_option_help(std::string& out, std::string_view synopsis, std::string_view help);

// Each output asked for, with its name, for the refusal of its path.
std::vector<NamedInput> output_paths(std::span<const OutputRequest> asked);

// The sinks of the outputs asked for, in the table's order, their new files
// created; those that render behind the walk made into one sink that runs
// them there with the run's workers, first.
std::vector<std::unique_ptr<ListSink>> make_outputs(std::span<const OutputRequest> asked,
                                                    const Catalogue& cat,
                                                    const WorkerBudget& workers);

}  // namespace qx
