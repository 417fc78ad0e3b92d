/*
 * Turns a screen image into a PNG file with libpng's simplified write calls. RunScreenPng reads
 * the words after --png into PngOptions and two names; WriteScreenPng then picks the screen mode,
 * reads the full text rows and has EncodeScreenPng build the whole picture in memory. Only a
 * finished picture is written to the output set and committed, so an earlier file at that name
 * outlives a failure before that.
 */
#include "scrview/screen_png.h"

#include <png.h>

#include <algorithm>
#include <stdexcept>

#include "common/font.h"
#include "common/palette.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "scrview/screen_viewer.h"

namespace scrview {

namespace {

constexpr const char* kPngUsage = " Usage: scrview --png [--rows 25|50] [--cell 8|9] <out.png> <file.bin>";

[[noreturn]] void BadCommand(const std::string& why) { rt::Stop(2, " " + why + "\n" + kPngUsage); }

}  // namespace

raster::CellStyle ScreenStyle(int screenRows, int cellWidth) {
  // A screen image is shown with blink on, as the BIOS sets up text mode.
  return {screenRows == 50 ? font::kFont8x8 : font::kFont8x16, cellWidth, raster::BlinkBit::kBlinks};
}

std::vector<uint8_t> EncodeScreenPng(std::span<const uint8_t> cells, int rows, const raster::CellStyle& style) {
  std::vector<uint8_t> indices = raster::DrawCells(cells, pc::kColumns, rows, style);
  const std::array<uint8_t, 768> pal = palette::ScaledHeadingPalette();
  const int width = pc::kColumns * style.CellWidth;

  // png_image_free on every way out, a failed encoding included.
  struct Image : png_image {
    // Zeroed because libpng expects a null opaque pointer at the start; png_image_free then does
    // nothing if no encoding began.
    Image() : png_image{} {}
    ~Image() { png_image_free(this); }
  } image;
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(rows * style.Font.Height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // Four attribute bits choose a colour, so 16 entries are enough and only the first 48 of the 768
  // palette bytes are used.
  image.colormap_entries = 16;
  png_alloc_size_t size = 0;
  // With no buffer this call only works out the size; the second call fills a buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), width, pal.data()))
    throw std::runtime_error(std::string("PNG encoder: ") + image.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, indices.data(), width, pal.data()))
    throw std::runtime_error(std::string("PNG encoder: ") + image.message);
  out.resize(size);
  return out;
}

int WriteScreenPng(const std::string& outName, const std::string& fileName, const PngOptions& options) {
  if (std::optional<std::string> why = PictureRefusal(fileName)) rt::Stop(1, {}, con::CodePageText(*why));
  rt::File in;
  in.Open(fileName, rt::File::Mode::Read);
  const uint64_t size = in.Size();
  // Without --rows the size decides: 7999 bytes give 25 rows, 8000 give 50.
  const int screenRows = options.Rows != 0 ? options.Rows : size >= kFiftyRowScreenBytes ? 50 : 25;
  // A partial last row is dropped: 3999 / 160 gives 24 rows. A short file makes a lower picture,
  // not one padded with blank rows.
  const uint64_t fullRows = size / pc::kRowBytes;
  if (fullRows == 0) {
    in.Close();
    rt::Stop(1, {},
             fileName + ": " + std::to_string(size) + " bytes hold no full text row of 160 bytes; no picture written");
  }
  const int rows = static_cast<int>(std::min<uint64_t>(fullRows, static_cast<uint64_t>(screenRows)));
  if (fullRows > static_cast<uint64_t>(rows)) {
    con::WriteLn(fileName + ": " + std::to_string(fullRows) + " text rows; the " + std::to_string(screenRows) +
                 "-row screen shows the first " + std::to_string(rows) + ".");
  }
  std::vector<uint8_t> cells(static_cast<std::size_t>(rows) * pc::kRowBytes);
  in.ReadExact(cells.data(), cells.size());
  in.Close();
  rt::OutputSet set;
  rt::File& out = set.Add(outName);
  std::vector<uint8_t> png;
  try {
    png = EncodeScreenPng(cells, rows, ScreenStyle(screenRows, options.CellWidth));
  } catch (const std::runtime_error& e) {
    rt::Fail(rt::kDiskWriteError, outName, e.what());  // the picture could not be made
  }
  out.WriteExact(png.data(), png.size());
  set.Commit();
  return 0;
}

int RunScreenPng(const std::vector<std::string>& args) {
  PngOptions options;
  std::size_t i = 0;
  // Options must come before the names, as the first word without "--" ends the loop. Each option
  // also consumes its value through ++i; a repeated option takes its last value.
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const std::string& opt = args[i];
    if (opt != "--rows" && opt != "--cell") BadCommand("unknown option " + opt);
    if (i + 1 >= args.size()) BadCommand(opt + " needs a value");
    const std::string& value = args[++i];
    if (opt == "--rows") {
      if (value != "25" && value != "50") BadCommand("--rows takes 25 or 50, not " + value);
      options.Rows = value == "25" ? 25 : 50;
    } else {
      if (value != "8" && value != "9") BadCommand("--cell takes 8 or 9, not " + value);
      options.CellWidth = value == "8" ? 8 : 9;
    }
  }
  // i now stands at the first name: for "--cell 9 a.png b.bin" it is 2, and 4 - 2 leaves exactly
  // the two names.
  if (args.size() - i < 2) BadCommand("name the PNG file and the screen image");
  if (args.size() - i > 2) BadCommand("one screen image only, not also " + args[i + 2]);
  return WriteScreenPng(args[i], args[i + 1], options);
}

}  // namespace scrview
