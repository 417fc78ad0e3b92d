// The colours of a picture of today brought down to the 256 of the graphics
// screen: kept as they are when there are no more than 256, else reduced
// by libimagequant (a palette of 256 chosen for the picture, and the
// pixels mapped onto it with dithering).
#pragma once

#include <vector>

#include "common/outcome.h"
#include "pcxtext/picture.h"

namespace pcxtext {

struct IndexedPicture {
  std::vector<uint8_t> Indices;  // one palette index a pixel, row by row
  Palette8 Palette{};            // entries behind the colours used are black
  uint8_t Black = 0;             // the index of black, with `withBlack`
};

// With `withBlack`, black is one of the colours (for the screen around the
// picture): entry 0 when the picture's own colours are kept. Fails only
// when the library cannot reduce them, with the message to show.
zoxel::Outcome<IndexedPicture> ReduceColours(const RgbImage& picture, bool withBlack);

}  // namespace pcxtext
