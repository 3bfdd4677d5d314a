// How a phase of quilldex reports the failure that ends the run: it throws a
// FatalError, which travels up to the one catch in main; on the way the
// objects that hold the run's files, lock and child undo what they must.
// main hands it to fatal_error (fatal_error.h). Library code never exits.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

namespace qx {

struct FatalError {
  std::string message;   // e.g. "Unable to open FMS file"
  std::string argument;  // a path, or the name of a record such as "lnode"
  int err = 0;           // errno of the failure, for the system error line
};

// Throws FatalError with the current errno.
[[noreturn]] inline void fail(std::string message, std::string argument) {
  throw FatalError{std::move(message), std::move(argument), errno};
}

// Throws FatalError for an allocation that failed: the errno is ENOMEM
// whatever a call before it left behind.
[[noreturn]] inline void fail_no_memory(std::string message, std::string record) {
  throw FatalError{std::move(message), std::move(record), ENOMEM};
}

}  // namespace qx
