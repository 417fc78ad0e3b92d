// A run ended by SIGKILL at its nth file-system call (see
// rt::faults::KillAtCall), in a child process, as by a power cut at that
// moment; and a run in a child of its own, whose process-wide state (the
// folders repaired so far) goes with it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/recovery.h"
#include "platform/runtime.h"
#include "testing/scratch_dir.h"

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
  while (::waitpid(pid, &status, 0) < 0) {}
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
    } catch (...) {}
    const long n = rt::faults::CallsSoFar();
    (void)!::write(fds[1], &n, sizeof n);
  });
  long n = 0;
  (void)!::read(fds[0], &n, sizeof n);
  ::close(fds[0]);
  ::close(fds[1]);
  return n;
}

// Every name under `folder`, of files and folders, relative to it.
inline std::set<std::string> TreeListing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    names.insert(std::filesystem::relative(e.path(), folder).string());
  return names;
}

// The whole-program table: `run` (a writer's run, its console captured) is
// killed at each of its file-system calls in turn, after `plant` has made
// the earlier files; then the next normal run must leave every one of the
// `named` (empty: every file the run makes) with the complete new output
// and nothing beside them under `folder`. Before that, the repair alone (the scan every writer makes)
// must leave each final name with its earlier bytes (or no file, where
// there was none) or the complete new output.
inline void ExpectEveryKillRepaired(const std::function<int()>& run, const std::function<void()>& plant,
                                    const std::vector<std::string>& named, const std::filesystem::path& folder) {
  const auto quiet = [&run] {
    std::string console;
    con::CaptureTo(&console);
    (void)run();
    con::Release();
  };
  plant();
  EXPECT_EQ(WEXITSTATUS(RunInChild(quiet)), 0);
  const std::set<std::string> after = TreeListing(folder);
  std::vector<std::string> finals = named;
  if (finals.empty())  // every file the run made
    for (const std::string& name : after)
      if (std::filesystem::is_regular_file(folder / name)) finals.push_back((folder / name).string());
  std::map<std::string, std::string> fresh;
  for (const std::string& f : finals) fresh[f] = ReadFile(f);
  plant();
  std::map<std::string, std::string> earlier;
  for (const std::string& f : finals)
    if (std::filesystem::exists(f)) earlier[f] = ReadFile(f);
  const long calls = CallsOf(quiet);
  ASSERT_GT(calls, 0);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n) + " of " + std::to_string(calls));
    plant();
    EXPECT_TRUE(KilledAt(RunInChild(quiet, n)));
    RunInChild([&folder] { rt::RepairFolder(folder.string(), true); });
    for (const std::string& f : finals) {
      const bool was = earlier.count(f) > 0;
      if (!std::filesystem::exists(f)) {
        EXPECT_FALSE(was) << f << " is gone";
      } else {
        const std::string bytes = ReadFile(f);
        EXPECT_TRUE(bytes == fresh[f] || (was && bytes == earlier[f])) << f << " holds " << bytes.size() << " bytes";
      }
    }
    EXPECT_EQ(WEXITSTATUS(RunInChild(quiet)), 0);
    for (const std::string& f : finals) EXPECT_EQ(ReadFile(f), fresh[f]) << f;
    EXPECT_EQ(TreeListing(folder), after);
  }
}

}  // namespace zoxel::testing
