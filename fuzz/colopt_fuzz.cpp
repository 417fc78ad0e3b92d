// Fuzz target: colopt's optimizer on arbitrary bytes. The optimized text must
// not be longer, must keep its lines and every line that begins with "$", and
// every article (up to 64 of them) must look the same through zox2htm's
// renderer before and after; optimized on several threads, it is the same.
// Libraries: zoxel_colopt, zoxel_zox2htm (with zoxel_platform, zoxel_common,
// zoxel_runtime, zoxel_codepage under it).
#include <cstdint>
#include <string>

#include "colopt/optimizer.h"
#include "colopt/tests/render_check.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string out;
  colopt::Optimize(in, out);
  // On several threads, in small groups, the bytes are the same.
  std::string grouped;
  colopt::StreamOptimizer opt(
      [&grouped](const uint8_t* p, std::size_t n) { grouped.append(reinterpret_cast<const char*>(p), n); }, 3,
      1 + size % 61);
  opt.Feed(data, size);
  opt.Finish();
  fuzz::Check(grouped == out, "colopt on threads differs from colopt on one");
  // The two texts go to files in a folder of this run, removed at the end.
  const std::string& dir = fuzz::ScratchFolder("colopt-fuzz");
  const std::string fault = colopt::check::Compare(in, out, dir + "/before.txt", dir + "/after.txt", 64);
  fuzz::Check(fault.empty(), "colopt changed the look: " + fault);
  return 0;
}
