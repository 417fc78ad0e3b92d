// A picture as the loaders hand it on: the colours of a graphics screen
// (the palette that goes into the colour registers), and a picture of any
// size in 8-bit RGB, as PNG and JPEG files hold it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pcxtext/text_palette.h"
#include "platform/pc.h"

namespace pcxtext {

// The picture's 256 colours, each component shifted down to 0 to 63.
using PcxPalette = std::array<Rgb, 256>;

// 256 colours of 8 bits a component, red, green, blue in index order, as a
// PCX file stores them.
using Palette8 = std::array<uint8_t, 768>;

// Shifts every component of `raw` down to the colour registers' range, into
// `palette`, and programs the registers entry by entry.
void ProgramPalette(pc::Machine& m, const Palette8& raw, PcxPalette& palette);

// A picture's size as its file gives it.
struct PictureSize {
  uint32_t Width = 0, Height = 0;
};

// A picture of `width` x `height` pixels, three bytes each, row by row.
struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
  // The size in the file: larger when only the top rows were decoded, or
  // when the picture was decoded at a reduced scale.
  PictureSize Full;
  uint8_t* Row(int y) { return Rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) * 3; }
  const uint8_t* Row(int y) const {
    return Rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) * 3;
  }
};

// The largest picture a loader decodes, in pixels: about 200 MB in RGB.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

}  // namespace pcxtext
