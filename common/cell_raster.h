// Text cells drawn as pixels: each cell's character through a text font, set
// glyph bits in the cell's foreground colour and the others in its
// background, one palette index (a text colour, 0 to 15) per pixel. The
// heading pictures, the screen image previews and the web edition all draw
// cells this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/font.h"

namespace raster {

// What bit 7 of an attribute means.
enum class BlinkBit {
  // Bits 4 to 7 are the background colour, so a set bit 7 gives the bright
  // backgrounds 8 to 15 (the heading pictures take the attribute this way).
  kBrightBackground,
  // Bit 7 makes the cell blink, as the BIOS sets up colour text mode: the
  // background is bits 4 to 6 (0 to 7), and the picture shows the visible
  // phase, the character in its foreground colour.
  kBlinks,
};

struct CellStyle {
  font::Font Font = font::kFont8x16;
  // 8, or 9 for the VGA's 9-dot cells: the ninth column repeats the eighth
  // for the line characters 0xC0 to 0xDF, so that their lines join, and is
  // background for every other character.
  int CellWidth = 8;
  BlinkBit Blink = BlinkBit::kBrightBackground;
};

// Pixels of `rows` rows of `columns` cells: `columns` x cellWidth a pixel
// row, font.height pixel rows a text row.
std::size_t PixelCount(const CellStyle& style, int columns, int rows);

// Draws `rows` rows of `columns` cells (character byte, attribute byte; the
// rows one after another in `cells`) into `out`, which holds PixelCount
// bytes, top pixel row first.
void DrawCells(std::span<const uint8_t> cells, int columns, int rows, const CellStyle& style, uint8_t* out);

std::vector<uint8_t> DrawCells(std::span<const uint8_t> cells, int columns, int rows, const CellStyle& style);

}  // namespace raster
