// How a phase of quilldex reports the failure that ends the run: it throws a
// FatalError, which main hands to fatal_error (fatal_error.h). Library code
// never exits on its own.
#pragma once

#include <cerrno>
#include <string>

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

}  // namespace qx
