// The directory side of a host path: where a file's name stands, and
// making a rename in a directory durable.
#pragma once

#include <string>
#include <utility>

namespace qx {

// The directory part of a host path ("." for a bare name, "/" for a name
// at the root) and its last component.
std::pair<std::string, std::string> split_host_path(const std::string& host);

// Syncs the directory, so that a rename or link made in it is on the disk:
// 0, or the errno of the open or the sync. A file system that cannot sync
// a directory (EINVAL) counts as synced.
int sync_directory(const std::string& dir);

}  // namespace qx
