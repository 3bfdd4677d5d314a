// Helpers shared by the tests: scratch directories, files, and running the
// built programs with their output captured.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qx::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // fails the test when unreadable
bool file_exists(const std::string& path);
// A descriptor of the file created or emptied for writing (-1 on failure),
// for a writer that is handed one.
int create_for_writing(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);  // sorted names, no . or ..

// The read system calls this process makes from construction to reads()
// (from /proc/self/io), less those that taking the count itself makes.
// Call reads() once per counter.
class ReadCount {
 public:
  ReadCount();
  std::uint64_t reads() const;

 private:
  std::uint64_t overhead_;
  std::uint64_t start_;
};

// Where the built programs and the source tree are (from the environment
// set by CTest, else the working directory and its parent).
std::string build_dir();
std::string source_dir();

// The example board of examples/ (configuration, directory file, FMS chain,
// header and footer) copied into dir.
void copy_example_board(const ScratchDir& dir);

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal
};

struct RunOptions {
  std::string cwd;                         // empty: the current directory
  std::map<std::string, std::string> env;  // set on top of the environment
  std::vector<std::string> unset_env;      // removed from the environment
  std::string stdin_data;                  // fed to standard input
  int timeout_seconds = 60;                // the child is killed after this
  long long file_size_limit = -1;          // RLIMIT_FSIZE in bytes; -1: unchanged
  // The child closes every descriptor past standard error before it
  // starts, so what the test runner left open counts against no limit.
  bool close_other_fds = false;
};

// argv[0] (a path) started with the arguments, in a process group of its
// own; standard output and error are pipes, so it sees no terminal. A
// program of this build goes through the emulator (see through_emulator). The
// test may act on it while it runs (pid()); wait() collects its output and
// status, killing it when the timeout passes. A program not waited for is
// killed and reaped.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& argv, const RunOptions& opts = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  pid_t pid() const { return pid_; }
  RunResult wait();

 private:
  std::string name_;
  int timeout_seconds_;
  pid_t pid_ = -1;
  int out_[2] = {-1, -1}, err_[2] = {-1, -1};
  bool reaped_ = false;
};

// Starts the program and waits for it.
RunResult run(const std::vector<std::string>& argv, const RunOptions& opts = {});

// The path of a program of this build ("quilldex", "quillvet").
std::string program(const std::string& name);
// That program started with the arguments and waited for, as run() does.
RunResult run_program(const std::string& name, const std::vector<std::string>& args = {},
                      const RunOptions& opts = {});

// Files this process writes may not grow past bytes while the object lives:
// a write past the limit fails with EFBIG, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// The programs of a cross build run here through an emulator (its command
// words, blank-separated, are built into the tests of such a build).
// Returns argv with those words in front when argv[0] is a program of this
// build (an ELF file under build_dir()) and there is an emulator, else argv
// as it is. run() and TmuxSession apply it; a command that starts a program
// of this build through another one (env, sh -c) applies it to that
// program's words.
std::vector<std::string> through_emulator(const std::vector<std::string>& argv);

// The processes of process group pgid that still run (not zombies that
// wait for a parent to reap them), waiting up to wait_ms for the count to
// fall to 0, as a group that was just killed takes a moment to die.
int live_processes_in_group(pid_t pgid, int wait_ms = 5000);

// s in single quotes for /bin/sh; the words of argv so quoted, blank-separated.
std::string shell_quote(const std::string& s);
std::string shell_command(const std::vector<std::string>& argv);

}  // namespace qx::test
