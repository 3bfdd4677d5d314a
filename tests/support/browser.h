// Headless Chromium on a page, without a network: in a network namespace
// of its own when the tests run as root (and then without its sandbox,
// which refuses root), with every host name unresolvable in any case, and
// its network log kept to show which requests the page made. Also the size
// of a screenshot and where the tests keep them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/support.h"

namespace qx::test {

struct Browser {
  ScratchDir scratch;
  int runs = 0;

  // Opens file://page with the extra arguments (--dump-dom, --screenshot=...).
  RunResult open(const std::string& page, std::vector<std::string> args);
  std::string netlog() const;
  // The requests the page made during the last run, as web_check.py's
  // netlog mode prints them.
  std::string page_requests() const;
};

// Width and height of a PNG file, from its header chunk; 0, 0 when it is none.
std::pair<unsigned, unsigned> png_size(const std::string& png);

// Where the screenshots of the tests named are kept after them, made when
// missing: the build's test-artifacts/<name>.
std::string artifacts_dir(const std::string& name);

}  // namespace qx::test
