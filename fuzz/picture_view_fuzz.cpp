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
    fuzz::Check(p->Width > 0 && p->Height > 0, "a picture has a size");
    fuzz::Check(p->Pixels.size() == static_cast<std::size_t>(p->Width) * static_cast<std::size_t>(p->Height),
                "the pixels fill the picture");
  } else {
    fuzz::Check(!p.Why().empty(), "a refusal says why");
  }
  return 0;
}
