// The viewer's picture decoder on arbitrary bytes, as a picture data file can
// hold them: every input gives a picture whose pixels fill its size exactly,
// or a reason, never a crash or a read past the bytes.
// Libraries: zoxel_zox2htm, zoxel_common, zoxel_platform, zoxel_runtime.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "zox2htm/picture_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const zoxel::Outcome<pc::Picture> p = zox2htm::DecodeGif(bytes);
  if (p) {
    fuzz::Check(p->width > 0 && p->height > 0, "a picture has a size");
    fuzz::Check(p->pixels.size() == static_cast<std::size_t>(p->width) * static_cast<std::size_t>(p->height),
                "the pixels fill the picture");
  } else {
    fuzz::Check(!p.Why().empty(), "a refusal says why");
  }
  return 0;
}
