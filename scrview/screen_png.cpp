#include "scrview/screen_png.h"

#include <png.h>

#include <stdexcept>

#include "common/font.h"
#include "common/palette.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/runtime.h"

namespace scrview {

std::vector<uint8_t> RenderCells(std::span<const uint8_t> cells, int rows) {
  std::vector<uint8_t> px(static_cast<std::size_t>(rows) * font::kGlyphHeight * kPngWidth);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < pc::kColumns; ++c) {
      const std::size_t at = static_cast<std::size_t>(r) * pc::kRowBytes + static_cast<std::size_t>(c) * 2;
      const uint8_t ch = cells[at], attr = cells[at + 1];
      const uint8_t fg = attr & 15, bg = (attr >> 4) & 7;
      for (int g = 0; g < font::kGlyphHeight; ++g) {
        const uint8_t bits = font::GlyphRow(ch, g);
        uint8_t* line = px.data() + (static_cast<std::size_t>(r) * font::kGlyphHeight + g) * kPngWidth + c * 8;
        for (int b = 0; b < 8; ++b) line[b] = (bits & (0x80 >> b)) ? fg : bg;
      }
    }
  }
  return px;
}

std::vector<uint8_t> EncodeScreenPng(std::span<const uint8_t> cells, int rows) {
  std::vector<uint8_t> indices = RenderCells(cells, rows);
  const std::array<uint8_t, 768> pal = palette::ScaledHeadingPalette();

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kPngWidth;
  image.height = static_cast<png_uint_32>(rows * font::kGlyphHeight);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), kPngWidth, pal.data()))
    throw std::runtime_error(std::string("PNG encoder: ") + image.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, indices.data(), kPngWidth, pal.data()))
    throw std::runtime_error(std::string("PNG encoder: ") + image.message);
  out.resize(size);
  png_image_free(&image);
  return out;
}

int WriteScreenPng(const std::string& outName, const std::string& fileName) {
  rt::File in;
  in.Open(fileName, rt::File::Mode::Read);
  const uint64_t size = in.Size();
  uint64_t rows = size / pc::kRowBytes;
  if (rows == 0) {
    in.Close();
    rt::Stop(1, fileName + ": " + std::to_string(size) +
                    " bytes hold no full text row of 160 bytes; no picture written.");
  }
  if (rows > kMaxPngRows) {
    con::WriteLn(fileName + ": " + std::to_string(rows) + " text rows; the picture shows the first " +
                 std::to_string(kMaxPngRows) + ".");
    rows = kMaxPngRows;
  }
  std::vector<uint8_t> cells(static_cast<std::size_t>(rows) * pc::kRowBytes);
  in.ReadExact(cells.data(), cells.size());
  in.Close();
  std::vector<uint8_t> png = EncodeScreenPng(cells, static_cast<int>(rows));
  rt::File out;
  out.Create(outName);
  out.WriteExact(png.data(), png.size());
  out.Close();
  return 0;
}

}  // namespace scrview
