// What a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) does to a
// run: the archiver's process group gets the same signal and its shell is
// reaped, the new output files are removed, and the signal then ends the
// program as it would have (the terminal's own handler, when one is
// installed, restores the terminal first), so the exit status is the usual
// 128 + signal number.
//
// This is process-wide state by necessity: a signal handler can reach
// nothing else. It holds only paths in fixed buffers and a process id,
// and the handler does only async-signal-safe work (kill, waitpid,
// nanosleep, unlink, open, getdents64, rmdir, and the previous handler).
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace qx {

// Installs the handler for the life of the object (one at a time, made in
// main after the terminal). A signal that is ignored when the run starts
// (nohup) stays ignored.
class TerminationGuard {
 public:
  TerminationGuard();
  ~TerminationGuard();
  TerminationGuard(const TerminationGuard&) = delete;
  TerminationGuard& operator=(const TerminationGuard&) = delete;

 private:
  bool installed_[4] = {};
};

// Holds back the terminating signals on this thread for the life of the
// object, so a file or child and the note of it come into being together.
class TerminationHeld {
 public:
  TerminationHeld();
  ~TerminationHeld();
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t old_;
};

// The files that a terminating signal removes: each new output file (the
// list, the web renditions) while it is written. False when the path does
// not fit its buffer or every slot is taken (it is then not noted).
// forget_new_list: that file is no longer to be removed.
bool note_new_list(const char* path);
void forget_new_list(const char* path);
// The same for a new directory of files (the web site's, made beside the
// old one): a signal removes the files in it, then the directory. It must
// hold files only. forget_new_list forgets it.
bool note_new_directory(const char* path);

// The child whose process group a terminating signal is passed to; 0 (or
// forget_child) for none.
void note_child(pid_t pid);
void forget_child();

// Ends the process group of child (its leader) as a terminating signal
// does: sig to the group, up to two seconds for the child to end and be
// reaped and for the rest of the group to go, then SIGKILL to what is
// left. Async-signal-safe; the child's status is not kept.
void end_process_group(pid_t child, int sig);

}  // namespace qx
