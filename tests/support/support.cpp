// Test helpers: scratch directories, files and child processes.
#include "support/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

// Starts child processes and captures their output, and provides the files, directories and limits
// that tests set up around them. The RunningProgram constructor forks, and wait() drains both
// pipes and then reaps the child; run() does both in one call, and run_program() first turns a
// name into a path under build_dir(). through_emulator() may put words in front of the command
// before the fork. The child moves into a process group of its own, so that a kill reaches its
// descendants as well.
extern char** environ;

namespace qx::test {

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qxtest.XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  char* p = ::mkdtemp(tmpl.data());
  if (!p) throw std::runtime_error("mkdtemp failed");
  path_ = p;
}

ScratchDir::~ScratchDir() {
  // With an error_code, remove_all reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(f) << "cannot write " << path;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A fatal ASSERT cannot be used in a function that returns a value; after this failure the
  // caller gets an empty string.
  EXPECT_TRUE(f) << "cannot read " << path;
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

std::uint64_t read_calls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t v = 0;
  while (io >> key >> v)
    if (key == "syscr:") return v;
  ADD_FAILURE() << "no read count in /proc/self/io";
  return 0;
}

// Two readings with nothing between them differ by what one reading costs.
std::uint64_t calibrate() {
  std::uint64_t a = read_calls();
  return read_calls() - a;
}

}  // namespace

// overhead_ is declared before start_, so calibration runs first and its reads stay out of the
// count. If a reading costs 2 and the tested code makes 5 reads, reads() sees a difference of 7
// and returns 5.
ReadCount::ReadCount() : overhead_(calibrate()), start_(read_calls()) {}

std::uint64_t ReadCount::reads() const {
  return read_calls() - start_ - overhead_;
}

int create_for_writing(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string build_dir() {
  const char* b = std::getenv("QX_BUILD");
  return b ? b : QX_BUILD_DIR;
}

std::string source_dir() {
  const char* s = std::getenv("QX_SOURCE");
  return s ? s : QX_SOURCE_DIR;
}

std::string program(const std::string& name) {
  return build_dir() + "/" + name;
}

RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const RunOptions& opts) {
  std::vector<std::string> argv{program(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, opts);
}

void copy_example_board(const ScratchDir& dir) {
  for (const char* f : {"QUILLDEX.CFG", "QUILLDEX.DIR", "FILES1.FMS", "FILES2.FMS", "FILES3.FMS",
                        "HEADER.TXT", "FOOTER.TXT"}) {
    write_file(dir.file(f), read_file(source_dir() + "/examples/" + f));
  }
}

std::vector<std::string> through_emulator(const std::vector<std::string>& argv) {
#ifdef QX_EMULATOR
  const char* emulator = QX_EMULATOR;
#else
  const char* emulator = "";
#endif
  if (!*emulator || argv.empty()) return argv;
  // The trailing slash keeps a sibling such as build2/ from matching build/.
  const std::string dir = build_dir() + "/";
  if (argv[0].compare(0, dir.size(), dir) != 0) return argv;
  char magic[4] = {};
  std::ifstream f(argv[0], std::ios::binary);
  if (!f.read(magic, sizeof magic) || std::string_view(magic, 4) != "\177ELF") return argv;
  std::vector<std::string> words;
  std::istringstream in(emulator);
  for (std::string w; in >> w;) words.push_back(w);
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string shell_command(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& a : argv) {
    if (!command.empty()) command += ' ';
    command += shell_quote(a);
  }
  return command;
}

RunningProgram::RunningProgram(const std::vector<std::string>& given, const RunOptions& opts)
    : name_(given.empty() ? "" : given[0]), timeout_seconds_(opts.timeout_seconds) {
  const std::vector<std::string> argv = through_emulator(given);
  int in[2];
  // dup2 clears close-on-exec on the copies at 0, 1 and 2, so the original pipe ends vanish at
  // execve. Otherwise the child would hold the write end of its own input and never see end of
  // file. If a pipe cannot be made, pid_ stays -1 and wait() returns status -1.
  if (::pipe2(out_, O_CLOEXEC) || ::pipe2(err_, O_CLOEXEC) || ::pipe2(in, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string key = kv.substr(0, kv.find('='));
    // Names set by opts.env are dropped here and added after the loop, so the child never gets
    // both the old and the new value.
    if (opts.env.count(key)) continue;
    if (std::find(opts.unset_env.begin(), opts.unset_env.end(), key) != opts.unset_env.end()) {
      continue;
    }
    envs.push_back(kv);
  }
  for (const auto& [k, v] : opts.env) envs.push_back(k + "=" + v);
  // These arrays point into argv and envs, so neither may change before execve. They are built
  // before the fork so that the child need not allocate.
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out_[1], 1);
    ::dup2(err_[1], 2);
    ::setpgid(0, 0);
    if (opts.file_size_limit >= 0) {
      // Writes past the limit fail with EFBIG instead of ending the program.
      ::signal(SIGXFSZ, SIG_IGN);
      // The ignored signal stays ignored across execve. The hard limit is lowered too, so an
      // unprivileged program cannot raise it again.
      rlimit lim{static_cast<rlim_t>(opts.file_size_limit),
                 static_cast<rlim_t>(opts.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(125);
    }
    // The setup steps exit with distinct codes: 124 for close_range, 125 for the size limit, 126
    // for chdir and 127 for execve.
    if (opts.close_other_fds && ::close_range(3, ~0u, 0) != 0) ::_exit(124);
    // The directory changes before execve, so a relative argv[0] is looked up from opts.cwd.
    if (!opts.cwd.empty() && ::chdir(opts.cwd.c_str()) != 0) ::_exit(126);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out_[1]);
  ::close(err_[1]);
  // Standard input is written whole up front; tests feed only a little.
  if (!opts.stdin_data.empty()) {
    ssize_t ignored = ::write(in[1], opts.stdin_data.data(), opts.stdin_data.size());
    (void)ignored;
  }
  ::close(in[1]);
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !reaped_) {
    ::kill(-pid_, SIGKILL);
    // Reaps the killed child, so that no zombie is left behind.
    wait();
  }
}

RunResult RunningProgram::wait() {
  RunResult r;
  if (pid_ <= 0 || reaped_) return r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds_);
  pollfd fds[2] = {{out_[0], POLLIN, 0}, {err_[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  // Both pipes are drained together; reading one to its end first could leave the child blocked on
  // the other once it is full. The loop ends at end of file on both, not at the child's exit, so a
  // descendant that keeps a pipe open holds it until the deadline.
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      ::kill(-pid_, SIGKILL);
      ADD_FAILURE() << name_ << " timed out";
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll ignores a negative descriptor, so the closed pipe keeps its slot and the index
        // still tells output from error.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  // Descriptors are still open here only after a timeout or a poll error.
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int st = 0;
  ::waitpid(pid_, &st, 0);
  reaped_ = true;
  // A child killed by SIGKILL, signal 9, gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& opts) {
  return RunningProgram(argv, opts).wait();
}

namespace {

int count_live_in_group(pid_t pgid) {
  int live = 0;
  DIR* d = ::opendir("/proc");
  if (!d) return -1;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    // A process may end between readdir and this read; it is then skipped.
    if (!std::getline(f, stat)) continue;
    // pid (comm) state ppid pgrp ...; comm may hold blanks and parentheses.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (rest >> state >> ppid >> pgrp && pgrp == pgid && state != 'Z' && state != 'X') ++live;
  }
  ::closedir(d);
  return live;
}

}  // namespace

int live_processes_in_group(pid_t pgid, int wait_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  int live = count_live_in_group(pgid);
  // A count of -1, when /proc cannot be opened, is retried as well and returned if it lasts until
  // the deadline. The first count is made even with wait_ms 0.
  while (live != 0 && std::chrono::steady_clock::now() < until) {
    ::usleep(20000);
    live = count_live_in_group(pgid);
  }
  return live;
}

FileSizeLimit::FileSizeLimit(long long bytes) {
  old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &old_);
  rlimit lim = old_;
  // Only the soft limit is lowered, so the destructor can put the old one back without privileges.
  lim.rlim_cur = static_cast<rlim_t>(bytes);
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_);
  ::signal(SIGXFSZ, old_handler_);
}

}  // namespace qx::test
