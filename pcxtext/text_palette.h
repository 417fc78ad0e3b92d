// The 16 colours a cell can show, which the cell mapping mixes: the text
// palette of common/palette.h in the DAC's 6 bits per component.
#pragma once

#include "common/palette.h"

namespace pcxtext {

using Rgb = palette::Rgb6;  // red, green, blue, 0 to 63

inline constexpr const std::array<Rgb, 16>& TextPalette = palette::TextPalette;

}  // namespace pcxtext
