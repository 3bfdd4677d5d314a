// Running headless Chromium for the tests.
#include "support/browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace qx::test {

// Runs headless Chromium through run() and reads back what a run left behind. Each open() raises
// the run counter, which names a fresh profile directory and network log in the scratch directory.
// netlog() builds its name from the same counter, so page_requests() reads the latest run and must
// follow an open(). png_size() and artifacts_dir() use none of this state.
RunResult Browser::open(const std::string& page, std::vector<std::string> args) {
  std::vector<std::string> argv;
  if (::geteuid() == 0) argv = {"/usr/bin/unshare", "-n"};
  // A braced list is evaluated left to right, so ++runs takes effect before netlog() reads the
  // counter: the first run gets profile1 and net1.json.
  argv.insert(argv.end(), {"/usr/bin/chromium", "--headless", "--disable-gpu", "--disable-quic",
                           "--no-first-run", "--disable-background-networking",
                           "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                           "--user-data-dir=" + scratch.file("profile" + std::to_string(++runs)),
                           "--host-resolver-rules=MAP * ~NOTFOUND", "--log-net-log=" + netlog()});
  if (::geteuid() == 0) argv.push_back("--no-sandbox");
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("file://" + page);
  RunOptions opts;
  opts.timeout_seconds = 90;
  return run(argv, opts);
}

std::string Browser::netlog() const {
  return scratch.file("net" + std::to_string(runs) + ".json");
}

std::string Browser::page_requests() const {
  RunResult r =
      run({"/usr/bin/python3", source_dir() + "/tests/support/web_check.py", "netlog", netlog()});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::pair<unsigned, unsigned> png_size(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be32 = [&](std::size_t at) {
    unsigned v = 0;
    // The cast keeps bytes from 0x80 up from sign-extending; 00 00 05 00 gives 1280.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

std::string artifacts_dir(const std::string& name) {
  std::string dir = build_dir() + "/test-artifacts/" + name;
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace qx::test
