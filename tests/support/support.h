// Helpers shared by the tests: scratch directories, files, and running the
// built programs with their output captured.
#pragma once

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
};

// Runs argv[0] (a path) with the arguments; standard output and error are
// pipes, so the program sees no terminal. A program of this build goes
// through the emulator (see through_emulator).
RunResult run(const std::vector<std::string>& argv, const RunOptions& opts = {});

// The programs of a cross build run here through an emulator (its command
// words, blank-separated, are built into the tests of such a build).
// Returns argv with those words in front when argv[0] is a program of this
// build (an ELF file under build_dir()) and there is an emulator, else argv
// as it is. run() and TmuxSession apply it; a command that starts a program
// of this build through another one (env, sh -c) applies it to that
// program's words.
std::vector<std::string> through_emulator(const std::vector<std::string>& argv);

// s in single quotes for /bin/sh; the words of argv so quoted, blank-separated.
std::string shell_quote(const std::string& s);
std::string shell_command(const std::vector<std::string>& argv);

}  // namespace qx::test
