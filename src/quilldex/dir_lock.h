// One run per working directory: an exclusive lock on the directory itself
// (flock, so no lock file is made that could clash with a name of the
// board), taken without waiting and held until the object goes away.
#pragma once

#include "textfile/fd.h"

namespace qx {

class DirLock {
 public:
  // Locks the working directory. Throws FatalError "Unable to lock working
  // directory" and the directory's path when another process holds it.
  DirLock();

 private:
  Fd fd_;  // the lock goes with the descriptor
};

}  // namespace qx
