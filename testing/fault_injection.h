// Injected failures of the run time's file operations, as tables: every
// write, flush, close and rename that a writer makes, failed one at a time.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace zoxel::testing {

struct InjectedFault {
  std::string What;  // "write 2", "rename 1", ...
  void (*Inject)(long nth);
  long Nth;
  void Arm() const {
    rt::faults::Reset();
    Inject(Nth);
  }
};

// How many of each operation one run of a writer makes.
struct OperationCounts {
  long Writes = 0, Fsyncs = 0, Closes = 0, Renames = 0;
};

// One case per operation of `counts`: write 1 .. writes, fsync 1 .., ...
inline std::vector<InjectedFault> EveryFault(const OperationCounts& counts) {
  std::vector<InjectedFault> all;
  const struct {
    const char* What;
    void (*Inject)(long);
    long Count;
  } kinds[] = {
      {"write", rt::faults::FailWriteAt, counts.Writes},
      {"fsync", rt::faults::FailFsyncAt, counts.Fsyncs},
      {"close", rt::faults::FailCloseAt, counts.Closes},
      {"rename", rt::faults::FailRenameAt, counts.Renames},
  };
  for (const auto& k : kinds)
    for (long n = 1; n <= k.Count; ++n) all.push_back({std::string(k.What) + " " + std::to_string(n), k.Inject, n});
  return all;
}

// The names in a folder: after a run, nothing but the expected files.
inline std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace zoxel::testing
