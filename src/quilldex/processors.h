// How many processors this process may run on beyond the one it runs on:
// what its helper threads may use without taking time from the main one.
#pragma once

namespace qx {

// The processors of the process's affinity (or, where that cannot be read,
// of the machine) less one; 0 on a single processor.
unsigned spare_processors();

}  // namespace qx
