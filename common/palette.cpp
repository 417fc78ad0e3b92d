#include "common/palette.h"

namespace palette {

// Black, blue, green, cyan, red, magenta, brown, light grey, dark grey, then
// the bright forms of blue to white.
const std::array<uint8_t, 768> HeadingPalette = {
    0,  0,  0,   0,  0,  42,  0,  42, 0,   0,  42, 42,  // 0-3
    42, 0,  0,   42, 0,  42,  42, 21, 0,   42, 42, 42,  // 4-7
    21, 21, 21,  21, 21, 63,  21, 63, 21,  21, 63, 63,  // 8-11
    63, 21, 21,  63, 21, 63,  63, 63, 21,  63, 63, 63,  // 12-15
};

std::array<uint8_t, 768> ScaledHeadingPalette() {
  std::array<uint8_t, 768> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(HeadingPalette[i] * 4);
  return out;
}

Rgb TextColourRgb(int colour) {
  const uint8_t* p = HeadingPalette.data() + (colour & 15) * 3;
  return {static_cast<uint8_t>(p[0] * 4), static_cast<uint8_t>(p[1] * 4), static_cast<uint8_t>(p[2] * 4)};
}

}  // namespace palette
