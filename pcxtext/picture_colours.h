// The colours of a picture of today brought down to the 256 of the graphics
// screen: kept as they are when there are no more than 256, else reduced
// by libimagequant (a palette of 256 chosen for the picture, and the
// pixels mapped onto it with dithering).
#pragma once

#include <vector>

#include "common/outcome.h"
#include "pcxtext/picture.h"

namespace pcxtext {

struct IndexedScreen {
  std::vector<uint8_t> indices;  // one palette index a pixel, as the screen holds it
  Palette8 palette{};            // entries behind the colours used are black
};

// `screen` is any picture (in practice the 320 x 200 screen). Fails only
// when the library cannot reduce it, with the message to show.
zoxel::Outcome<IndexedScreen> ReduceColours(const RgbImage& screen);

}  // namespace pcxtext
