// The refusal of an output path that names a file the run reads or makes:
// checked before anything is written, so such a run writes nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qx {

// One of the run's named files: what it is ("config", "directory", "FMS",
// "header", "footer", "temporary", "master list", "HTML", ...) and its path
// as configured.
using NamedInput = std::pair<std::string, std::string>;

// The first of the named files that the output path names, or null: the
// same device and inode when both exist, else the same path on this system
// (so files the run has yet to create are compared too). Named files with
// an empty path are passed over.
const NamedInput* output_among(const std::string& output, const std::vector<NamedInput>& named);

// Throws FatalError "Output file is also the <what> file" with the output
// path and no errno (err 0) when output_among finds one.
void refuse_output_among(const std::string& output, const std::vector<NamedInput>& named);

// True when the output names, in the working directory, one of the
// temporary files in any letter case of a-z. The run
// makes its temporary files by their exact names and reads paths by the
// DOS rules, which match a name that exists in another case: an output
// "$qxtemp.gen" would be taken for "$QXTEMP.GEN" by the next run.
bool names_temporary(const std::string& output, const std::vector<std::string>& temporaries);

// Throws FatalError "Output file is also the temporary file" with the
// output path and no errno when names_temporary.
void refuse_temporary_names(const std::string& output, const std::vector<std::string>& temporaries);

}  // namespace qx
