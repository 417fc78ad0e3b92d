// A run ended by SIGKILL at its nth file-system call (see
// rt::faults::KillAtCall), in a child process, as by a power cut at that
// moment; and a run in a child of its own, whose process-wide state (the
// folders repaired so far) goes with it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <functional>

#include "platform/runtime.h"

namespace zoxel::testing {

// The wait status of `body` run in a child; killed at call `killAt` when it
// is not 0. A body that throws ends the child with exit code 100.
inline int RunInChild(const std::function<void()>& body, long killAt = 0) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    rt::faults::Reset();
    rt::faults::KillAtCall(killAt);
    try {
      body();
    } catch (...) { ::_exit(100); }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

inline bool KilledAt(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// How many counted calls `body` makes (run in a child, so that it leaves no
// state behind), through a pipe.
inline long CallsOf(const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  RunInChild([&] {
    try {
      body();
    } catch (...) {
    }
    const long n = rt::faults::CallsSoFar();
    (void)!::write(fds[1], &n, sizeof n);
  });
  long n = 0;
  (void)!::read(fds[0], &n, sizeof n);
  ::close(fds[0]);
  ::close(fds[1]);
  return n;
}

}  // namespace zoxel::testing
