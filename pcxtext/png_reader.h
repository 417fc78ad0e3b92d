// Loading a PNG picture: any of its colour types and depths, as 8-bit RGB;
// transparent pixels over black, as the screen shows what lies behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/outcome.h"
#include "pcxtext/picture.h"

namespace pcxtext {

// Decodes the PNG file held in `file`; only the top `rows` rows when the
// picture is not interlaced (a caller that cuts the picture to the screen
// needs no more). A broken file, or one larger than kMaxPixels, gives the
// message to show.
zoxel::Outcome<RgbImage> ReadPng(std::span<const uint8_t> file, uint32_t rows = UINT32_MAX);

}  // namespace pcxtext
