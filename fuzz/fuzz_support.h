// Shared by the fuzz targets: a scratch file of this process, removed when
// the process ends, and the check that stops a run on a wrong result.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// "/tmp/<tag>.<pid>": one file per process, so parallel jobs do not meet.
inline const std::string& ScratchFile(const char* tag) {
  struct Scratch {
    std::string name;
    ~Scratch() { ::unlink(name.c_str()); }
  };
  static const Scratch scratch{std::string("/tmp/") + tag + "." + std::to_string(::getpid())};
  return scratch.name;
}

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzz
