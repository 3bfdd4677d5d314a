// The outputs that name an input, a temporary file or another output.
#include "quilldex/output_refusal.h"

#include "quilldex/archive/archiver.h"
#include "quilldex/list/list_replacement.h"

namespace qx {
namespace {

// Every file the run reads, and the temporary files it makes.
std::vector<NamedInput> run_inputs(const std::string& config_path, const Config& config,
                                   const CodeList& codes, const FmsChain& chain) {
  std::vector<NamedInput> inputs{{"config", config_path}, {"directory", config.dirfile}};
  for (const FmsFile& f : chain) inputs.emplace_back("FMS", f.path);
  inputs.emplace_back("header", config.headerfile);
  inputs.emplace_back("footer", config.footerfile);
  for (const Code& c : codes) inputs.emplace_back("temporary", tempfile_name(c.code));
  return inputs;
}

// Keeps the option beside the name and path: a refusal of this output needs the option, while the
// check of another output against it needs only the pair.
struct OtherOutput {
  const char* option;
  NamedInput named;  // what it is, its path
};

// The outputs asked for besides the master list.
std::vector<OtherOutput> other_outputs(const CommandLine& command) {
  std::vector<OtherOutput> outputs;
  if (!command.html_path.empty()) outputs.push_back({"--html", {"HTML", command.html_path}});
  if (!command.json_path.empty()) outputs.push_back({"--json", {"JSON", command.json_path}});
  // The number of days, not the path, tells that this list was asked for; zero or less leaves it
  // out.
  if (command.new_files_days > 0)
    outputs.push_back({"--new-files", {"new files list", command.new_files_path}});
  return outputs;
}

// Adds at most one refusal for a path, worded after the entry output_among points to; a null
// pointer adds nothing.
void refuse(std::vector<RefusedOutput>& refused, const char* option, const std::string& path,
            const std::vector<NamedInput>& named) {
  if (const NamedInput* n = output_among(path, named))
    refused.push_back({option, path, "Output file is also the " + n->first + " file"});
}

}  // namespace

std::vector<RefusedOutput> refused_outputs(const std::string& config_path, const Config& config,
                                           const CodeList& codes, const FmsChain& chain,
                                           const CommandLine& command) {
  std::vector<RefusedOutput> refused;
  std::vector<NamedInput> taken = run_inputs(config_path, config, codes, chain);
  // The list is checked before its own path joins taken, or it would clash with itself. A clash
  // between the list and another output is thus reported under that output's option.
  refuse(refused, "", config.listfile, taken);
  taken.emplace_back("master list", config.listfile);
  if (!config.archiver.empty())
    taken.emplace_back("archive", archive_name(config.archiver, config.listfile));
  const std::vector<OtherOutput> outputs = other_outputs(command);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // A fresh copy each round, as the output's own entry must stay out while the others go in.
    // With --html and --json on one path, both are refused, one entry per option.
    std::vector<NamedInput> others = taken;
    for (std::size_t j = 0; j < outputs.size(); ++j)
      if (j != i) others.push_back(outputs[j].named);
    refuse(refused, outputs[i].option, outputs[i].named.second, others);
  }
  return refused;
}

}  // namespace qx
