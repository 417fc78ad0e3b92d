// The VGA colour registers as the BIOS loads them for colour text mode, in the
// DAC's 6-bit components (0 to 63).
#pragma once

#include <array>
#include <cstdint>

namespace palette {

// 256 entries of red, green, blue, 0 to 63. Entries 0 to 15 are the 16 text
// colours; all other entries are 0.
extern const std::array<uint8_t, 768> HeadingPalette;

// The palette scaled to 8-bit components (each value times 4: 63 -> 252).
std::array<uint8_t, 768> ScaledHeadingPalette();

// Red, green and blue of text colour `colour` (0 to 15) in 8-bit components.
struct Rgb {
  uint8_t r, g, b;
};
Rgb TextColourRgb(int colour);

}  // namespace palette
