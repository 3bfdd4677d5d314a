// The outputs that name an input, a temporary file or another output.
#include "quilldex/refused_outputs.h"

#include "quilldex/archive/archiver.h"
#include "quilldex/list/output_refusal.h"
#include "quilldex/site/site_directory.h"

namespace qx {
namespace {

// Every file the run reads, and the temporary files it makes.
std::vector<NamedInput> run_inputs(const std::string& config_path, const Config& config,
                                   const std::vector<std::string>& temporaries,
                                   const FmsChain& chain) {
  // Each pair is a label and a path; the label ends up as the refusal's what and so in the texts
  // shown to the user.
  std::vector<NamedInput> inputs{{"config", config_path}, {"directory", config.dirfile}};
  for (const FmsFile& f : chain) inputs.emplace_back("FMS", f.path);
  inputs.emplace_back("header", config.headerfile);
  inputs.emplace_back("footer", config.footerfile);
  for (const std::string& t : temporaries) inputs.emplace_back("temporary", t);
  return inputs;
}

// The output's refusal, if any: a named file first, then a temporary
// file's name in other letter case.
void refuse(std::vector<RefusedOutput>& refused, const OutputRequest* asked,
            const std::string& path, const std::vector<NamedInput>& named,
            const std::vector<std::string>& temporaries) {
  // The else keeps this to one refusal a call, so a path found among the named files isn't
  // reported again as a temporary one.
  if (const NamedInput* n = output_among(path, named))
    refused.push_back({asked, path, n->first});
  else if (names_temporary(path, temporaries))
    refused.push_back({asked, path, "temporary"});
}

}  // namespace

std::string RefusedOutput::message() const {
  // An empty held is what tells an output that is itself the file from a directory that contains
  // it; finding() makes the same choice.
  std::string m = held.empty() ? "Output file is also the " : "Site directory holds the ";
  m += what;
  m += " file";
  return m;
}

std::string RefusedOutput::finding() const {
  std::string f = held.empty() ? "also the " : "a directory that holds the ";
  f += what;
  f += " file";
  if (!held.empty()) {
    f += ' ';
    f += held;
  }
  return f;
}

std::vector<RefusedOutput> refused_outputs(const std::string& config_path, const Config& config,
                                           const CodeList& codes, const FmsChain& chain,
                                           const CommandLine& command) {
  // The names are derived from the codes, not looked up on disk, because run_phases asks before
  // create_tempfiles has made them.
  std::vector<std::string> temporaries;
  for (const Code& c : codes) temporaries.push_back(tempfile_name(c.code));
  std::vector<RefusedOutput> refused;
  std::vector<NamedInput> taken = run_inputs(config_path, config, temporaries, chain);
  // The list is checked before it joins taken; added first, it would be compared with its own
  // path.
  refuse(refused, nullptr, config.listfile, taken, temporaries);
  taken.emplace_back("master list", config.listfile);
  if (!config.archiver.empty())
    taken.emplace_back("archive", archive_name(config.archiver, config.listfile));
  // The loop uses one index for both outputs and command.outputs, so the two must match in length
  // and order.
  const std::vector<NamedInput> outputs = output_paths(command.outputs);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // Each output is compared with all the others but not itself, so when two outputs name the
    // same path, each gets its own refusal.
    std::vector<NamedInput> others = taken;
    for (std::size_t j = 0; j < outputs.size(); ++j)
      if (j != i) others.push_back(outputs[j]);
    // The refusal keeps a pointer into command.outputs, so command must outlive the result. A
    // directory output can be refused twice, here for its own path and below for a file it holds.
    refuse(refused, &command.outputs[i], outputs[i].second, others, temporaries);
    // A directory swapped whole takes with it whatever it holds.
    if (command.outputs[i].kind->args == OutputArgs::kDir)
      if (const NamedInput* n = file_in_site(outputs[i].second, others))
        refused.push_back({&command.outputs[i], outputs[i].second, n->first, n->second});
  }
  // The order matters to run_phases, which reports only the first element; an empty result lets
  // the run go on.
  return refused;
}

}  // namespace qx
