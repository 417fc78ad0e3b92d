// A program's run function as a benchmark calls it: its console captured and
// dropped, and, for its peak memory, in a child process of its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/runtime.h"

namespace bench {

// The exit code of `run`, as the program's main would give it.
inline int Quiet(const std::function<int()>& run) {
  std::string sink;
  con::CaptureTo(&sink);
  const int code = rt::RunMain(run);
  con::Release();
  return code;
}

// The peak memory of `run` in a child process, in megabytes; -1 when it
// did not end with exit code 0.
inline double PeakMb(const std::function<int()>& run) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(Quiet(run));
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? static_cast<double>(usage.ru_maxrss) / 1024 : -1;
}

}  // namespace bench
