/*
 * Turns pairs of character and attribute bytes into palette indices, one byte a pixel. The loops
 * go by text row, glyph row, cell and bit, so that one advancing pointer fills the picture in scan
 * order. The overload that returns a vector sizes it with PixelCount and passes it to the other,
 * whose caller must bring that much room.
 */
#include "common/cell_raster.h"

#include <cassert>

namespace raster {

namespace {

// The VGA's line characters, whose eighth column continues into the ninth.
bool ExtendsIntoNinthColumn(uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

}  // namespace

std::size_t PixelCount(const CellStyle& style, int columns, int rows) {
  // Widening `columns` first makes the whole product std::size_t, not int.
  return static_cast<std::size_t>(columns) * style.CellWidth * static_cast<std::size_t>(rows) * style.Font.Height;
}

void DrawCells(std::span<const uint8_t> cells, int columns, int rows, const CellStyle& style, uint8_t* out) {
  assert(cells.size() >= static_cast<std::size_t>(columns) * rows * 2);
  assert(style.cellWidth == 8 || style.cellWidth == 9);
  // Attribute 0xF1 gives background 15 under mask 15, but 7 under mask 7.
  const uint8_t backgroundMask = style.Blink == BlinkBit::kBlinks ? 7 : 15;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* row = cells.data() + static_cast<std::size_t>(r) * columns * 2;
    for (int g = 0; g < style.Font.Height; ++g) {
      for (int c = 0; c < columns; ++c) {
        const uint8_t ch = row[c * 2], attr = row[c * 2 + 1];
        const uint8_t fg = attr & 15, bg = (attr >> 4) & backgroundMask;
        const uint8_t bits = style.Font.Row(ch, g);
        for (int b = 0; b < 8; ++b) *out++ = (bits & (0x80 >> b)) ? fg : bg;
        if (style.CellWidth == 9) *out++ = (ExtendsIntoNinthColumn(ch) && (bits & 1)) ? fg : bg;
      }
    }
  }
}

std::vector<uint8_t> DrawCells(std::span<const uint8_t> cells, int columns, int rows, const CellStyle& style) {
  std::vector<uint8_t> out(PixelCount(style, columns, rows));
  DrawCells(cells, columns, rows, style, out.data());
  return out;
}

}  // namespace raster
