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

// Runs `run` in a child process and gives what it used; false when it did
// not end with exit code 0.
inline bool UsageOf(const std::function<int()>& run, struct rusage& usage) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(Quiet(run));
  int status = 0;
  ::wait4(pid, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peak memory of `run` in a child process, in megabytes; -1 when it
// did not end with exit code 0.
inline double PeakMb(const std::function<int()>& run) {
  struct rusage usage {};
  return UsageOf(run, usage) ? static_cast<double>(usage.ru_maxrss) / 1024 : -1;
}

// The processor time (user and system) of `run` in a child process, in
// seconds; -1 when it did not end with exit code 0.
inline double CpuSeconds(const std::function<int()>& run) {
  struct rusage usage {};
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return UsageOf(run, usage) ? seconds(usage.ru_utime) + seconds(usage.ru_stime) : -1;
}

}  // namespace bench
