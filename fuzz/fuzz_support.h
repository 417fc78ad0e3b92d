// Shared by the fuzz targets: scratch files and a scratch folder of this
// process, removed when the process ends (the working folder stays as it
// is, so that relative corpus folders keep working), and the check that
// stops a run on a wrong result.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// Stops the run with `what` when `ok` is false.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
  }
}
inline void Check(bool ok, const std::string& what) { Check(ok, what.c_str()); }

// "/tmp/<tag>.<pid>": one file per process, so parallel jobs do not meet.
inline const std::string& ScratchFile(const char* tag) {
  struct Scratch {
    std::string name;
    ~Scratch() { ::unlink(name.c_str()); }
  };
  static const Scratch scratch{std::string("/tmp/") + tag + "." + std::to_string(::getpid())};
  return scratch.name;
}

// The scratch file of `tag` holding the input's bytes, for code that reads
// a named file; empty when it cannot be written.
inline std::string WriteScratch(const char* tag, const uint8_t* data, std::size_t size) {
  const std::string& name = ScratchFile(tag);
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return {};
  const bool ok = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !ok) return {};
  return name;
}

// A private folder of this process (mkdtemp), removed with what it holds at
// exit. The name is never freed, so that it outlives the other objects then.
inline const std::string& ScratchFolder(const char* tag) {
  static const std::string* const dir = [tag] {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return new std::string(tmpl);
  }();
  static const bool removed = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return true;
  }();
  (void)removed;
  return *dir;
}

}  // namespace fuzz
