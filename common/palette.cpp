/*
 * Spreads the 16 text colours into flat 256-entry palettes, in 6-bit and 8-bit components.
 */
#include "common/palette.h"

namespace palette {

namespace {

constexpr std::array<uint8_t, 768> FromTextPalette() {
  std::array<uint8_t, 768> out{};
  // Blue, register 1, puts its 42 at out[5]; the zeroed array leaves entries 16 to 255 black.
  for (std::size_t i = 0; i < TextPalette.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k) out[i * 3 + k] = TextPalette[i][k];
  return out;
}

}  // namespace

const std::array<uint8_t, 768> HeadingPalette = FromTextPalette();

std::array<uint8_t, 768> ScaledHeadingPalette() {
  std::array<uint8_t, 768> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(HeadingPalette[i] * 4);
  return out;
}

}  // namespace palette
