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
  std::string what;  // "write 2", "rename 1", ...
  void (*inject)(long nth);
  long nth;
  void Arm() const {
    rt::faults::Reset();
    inject(nth);
  }
};

// How many of each operation one run of a writer makes.
struct OperationCounts {
  long writes = 0, fsyncs = 0, closes = 0, renames = 0;
};

// One case per operation of `counts`: write 1 .. writes, fsync 1 .., ...
inline std::vector<InjectedFault> EveryFault(const OperationCounts& counts) {
  std::vector<InjectedFault> all;
  const struct {
    const char* what;
    void (*inject)(long);
    long count;
  } kinds[] = {
      {"write", rt::faults::FailWriteAt, counts.writes},
      {"fsync", rt::faults::FailFsyncAt, counts.fsyncs},
      {"close", rt::faults::FailCloseAt, counts.closes},
      {"rename", rt::faults::FailRenameAt, counts.renames},
  };
  for (const auto& k : kinds)
    for (long n = 1; n <= k.count; ++n) all.push_back({std::string(k.what) + " " + std::to_string(n), k.inject, n});
  return all;
}

// The names in a folder: after a run, nothing but the expected files.
inline std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace zoxel::testing
