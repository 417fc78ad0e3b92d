// The colours of colour text mode: the 16 colour registers as the BIOS loads
// them for colour text mode, in the DAC's 6-bit components (0 to 63). Text
// mode never reprograms them, so these are the colours a cell really shows.
#pragma once

#include <array>
#include <cstdint>

namespace palette {

using Rgb6 = std::array<uint8_t, 3>;  // red, green, blue, 0 to 63

// Black, blue, green, cyan, red, magenta, brown, light grey, dark grey, then
// the bright forms of blue to white.
inline constexpr std::array<Rgb6, 16> TextPalette = {{
    {0, 0, 0},     // 0 black
    {0, 0, 42},    // 1 blue
    {0, 42, 0},    // 2 green
    {0, 42, 42},   // 3 cyan
    {42, 0, 0},    // 4 red
    {42, 0, 42},   // 5 magenta
    {42, 21, 0},   // 6 brown
    {42, 42, 42},  // 7 light grey
    {21, 21, 21},  // 8 dark grey
    {21, 21, 63},  // 9 light blue
    {21, 63, 21},  // 10 light green
    {21, 63, 63},  // 11 light cyan
    {63, 21, 21},  // 12 light red
    {63, 21, 63},  // 13 light magenta
    {63, 63, 21},  // 14 yellow
    {63, 63, 63},  // 15 white
}};

// 256 entries of red, green, blue, 0 to 63: entries 0 to 15 are the 16 text
// colours, all other entries are 0.
extern const std::array<uint8_t, 768> HeadingPalette;

// The palette scaled to 8-bit components (each value times 4: 63 -> 252).
std::array<uint8_t, 768> ScaledHeadingPalette();

}  // namespace palette
