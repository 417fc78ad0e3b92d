// Fuzz target: colopt's optimizer on arbitrary bytes. The optimized text must
// not be longer, must keep its lines and every line that begins with "$", and
// every article (up to 64 of them) must look the same through zox2htm's
// renderer before and after.
// Libraries: zoxel_colopt, zoxel_zox2htm (with zoxel_platform, zoxel_common,
// zoxel_runtime, zoxel_codepage under it).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "colopt/optimizer.h"
#include "colopt/tests/render_check.h"

namespace {

// The two texts go to files in a directory of this run, removed at the end.
// The name is never freed, so that it outlives the other objects at exit.
const std::string& ScratchDir() {
  static const std::string* const dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "colopt-fuzz-XXXXXX").string();
    auto* d = new std::string(::mkdtemp(tmpl.data()) ? tmpl : std::string("."));
    std::atexit([] {
      std::error_code ec;
      if (*dir != ".") std::filesystem::remove_all(*dir, ec);
    });
    return d;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string out;
  colopt::Optimize(in, out);
  const std::string& dir = ScratchDir();
  const std::string fault = colopt::check::Compare(in, out, dir + "/before.txt", dir + "/after.txt", 64);
  if (!fault.empty()) {
    std::fprintf(stderr, "colopt changed the look: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
