#include "scrview/screen_png.h"

#include <png.h>

#include <stdexcept>

#include "common/cell_raster.h"
#include "common/font.h"
#include "common/palette.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/pc.h"
#include "platform/runtime.h"

namespace scrview {

std::vector<uint8_t> RenderCells(std::span<const uint8_t> cells, int rows) {
  // A screen image is shown with blink on, as the BIOS sets up text mode.
  const raster::CellStyle style{font::kFont8x16, 8, raster::BlinkBit::kBlinks};
  return raster::DrawCells(cells, pc::kColumns, rows, style);
}

std::vector<uint8_t> EncodeScreenPng(std::span<const uint8_t> cells, int rows) {
  std::vector<uint8_t> indices = RenderCells(cells, rows);
  const std::array<uint8_t, 768> pal = palette::ScaledHeadingPalette();

  // png_image_free on every way out, a failed encoding included.
  struct Image : png_image {
    Image() : png_image{} {}
    ~Image() { png_image_free(this); }
  } image;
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
  rt::OutputSet set;
  rt::File& out = set.Add(outName);
  std::vector<uint8_t> png;
  try {
    png = EncodeScreenPng(cells, static_cast<int>(rows));
  } catch (const std::runtime_error& e) {
    rt::Fail(rt::kDiskWriteError, outName, e.what());  // the picture could not be made
  }
  out.WriteExact(png.data(), png.size());
  set.Commit();
  return 0;
}

}  // namespace scrview
