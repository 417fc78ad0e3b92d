// The cell rasterizer: glyph bits in the foreground, the rest in the
// background, the blink bit read either way, 8 x 8 cells, 9-dot cells.
#include "common/cell_raster.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using raster::BlinkBit;
using raster::CellStyle;

// The pixel at (x, y) of a picture of `columns` cells a row.
uint8_t At(const std::vector<uint8_t>& px, const CellStyle& style, int columns, int x, int y) {
  return px[static_cast<std::size_t>(y) * columns * style.CellWidth + x];
}

TEST(CellRaster, BlinkBitGivesABrightBackgroundOrBlinks) {
  const std::vector<uint8_t> cells = {' ', 0x9E, 0xDB, 0x9E};  // blank and full block, yellow on blue, blink set
  struct Case {
    BlinkBit Blink;
    uint8_t Background;
  };
  for (const Case& k : {Case{BlinkBit::kBrightBackground, 9}, Case{BlinkBit::kBlinks, 1}}) {
    const CellStyle style{font::kFont8x16, 8, k.Blink};
    const std::vector<uint8_t> px = raster::DrawCells(cells, 2, 1, style);
    ASSERT_EQ(px.size(), raster::PixelCount(style, 2, 1));
    ASSERT_EQ(px.size(), 16u * 16u);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(At(px, style, 2, x, y), k.Background);
        EXPECT_EQ(At(px, style, 2, 8 + x, y), 14);  // the character shows in its foreground
      }
  }
}

TEST(CellRaster, RowsFollowTheFontsHeight) {
  // Two rows of one cell: 'A' over the full block, in the 8 x 8 font.
  const std::vector<uint8_t> cells = {'A', 0x0F, 0xDB, 0x02};
  const CellStyle style{font::kFont8x8, 8, BlinkBit::kBlinks};
  const std::vector<uint8_t> px = raster::DrawCells(cells, 1, 2, style);
  ASSERT_EQ(px.size(), 8u * 16u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(At(px, style, 1, x, y), (font::SmallFont['A' * 8 + y] & (0x80 >> x)) ? 15 : 0);
      EXPECT_EQ(At(px, style, 1, x, 8 + y), 2);
    }
}

TEST(CellRaster, NinthColumnContinuesOnlyTheLineCharacters) {
  struct Case {
    uint8_t Ch;
    bool Continues;
  };
  const Case cases[] = {{0xBF, false}, {0xC0, true}, {0xC4, true},  {0xCD, true},
                        {0xDB, true},  {0xDF, true}, {0xE0, false}, {'M', false}};
  for (const font::Font& f : {font::kFont8x16, font::kFont8x8}) {
    for (const Case& k : cases) {
      const std::vector<uint8_t> cells = {k.Ch, 0x1E};
      const CellStyle style{f, 9, BlinkBit::kBlinks};
      const std::vector<uint8_t> px = raster::DrawCells(cells, 1, 1, style);
      ASSERT_EQ(px.size(), 9u * static_cast<unsigned>(f.Height));
      for (int y = 0; y < f.Height; ++y) {
        const bool eighth = (f.Row(k.Ch, y) & 1) != 0;
        EXPECT_EQ(At(px, style, 1, 7, y), eighth ? 14 : 1);
        EXPECT_EQ(At(px, style, 1, 8, y), k.Continues && eighth ? 14 : 1) << std::hex << int(k.Ch) << " row " << y;
      }
    }
  }
}

}  // namespace
