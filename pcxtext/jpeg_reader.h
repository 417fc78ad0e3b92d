// Loading a JPEG picture as 8-bit RGB: colour, grey and CMYK (as Adobe's
// programs write it) files, baseline and progressive.
#pragma once

#include <cstdint>
#include <span>

#include "common/outcome.h"
#include "pcxtext/picture.h"

namespace pcxtext {

struct JpegRequest {
  // Only the top rows are needed (the picture is cut to the screen).
  uint32_t Rows = UINT32_MAX;
  // The picture is scaled into the screen afterwards (FitBox): the decoder
  // may then work at 1/2, 1/4 or 1/8 of the size, as long as the result is
  // no smaller than the screen's box, which spares most of the work on a
  // photo.
  bool Fit = false;
};

// Decodes the JPEG file held in `file`. A broken file, or one larger than
// kMaxPixels as decoded, gives the message to show.
zoxel::Outcome<RgbImage> ReadJpeg(std::span<const uint8_t> file, const JpegRequest& request = {});

}  // namespace pcxtext
