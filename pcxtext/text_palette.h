// The 16 colours of colour text mode as the BIOS sets up the colour
// registers, 6 bits per component. The program never reprograms them in
// text mode, so these are the colours a cell really shows.
#pragma once

#include <array>
#include <cstdint>

namespace pcxtext {

using Rgb = std::array<uint8_t, 3>;  // red, green, blue, 0 to 63

extern const std::array<Rgb, 16> TextPalette;

}  // namespace pcxtext
