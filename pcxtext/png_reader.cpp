#include "pcxtext/png_reader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

namespace pcxtext {

namespace {

// Everything the decoder touches lives here, outside the frame that
// libpng's error handler jumps back to.
struct PngRead {
  std::span<const uint8_t> file;
  std::size_t pos = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string why;
  std::vector<uint8_t> rgba;  // 4 bytes a pixel
  std::vector<png_bytep> rowPointers;
  uint32_t width = 0, height = 0, kept = 0;

  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void OnError(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  r->why = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  if (r->file.size() - r->pos < n) png_error(png, "the file ends before the picture");
  std::copy_n(r->file.data() + r->pos, n, out);
  r->pos += n;
}

// The decoding proper; false with r.why set when libpng gave up. Nothing
// here needs a destructor: a jump back leaves it all in `r`.
bool Decode(PngRead& r, uint32_t rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &r, ReadBytes);
  png_read_info(r.png, r.info);
  r.width = png_get_image_width(r.png, r.info);
  r.height = png_get_image_height(r.png, r.info);
  if (uint64_t{r.width} * r.height > kMaxPixels) {
    r.why = "too large: " + std::to_string(r.width) + " x " + std::to_string(r.height) + " pixels";
    return false;
  }
  // Every kind of PNG as 8-bit RGBA.
  png_set_expand(r.png);
  png_set_scale_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  // An interlaced picture comes in passes over all of it; any other one
  // row by row from the top.
  r.kept = passes > 1 ? r.height : std::min(r.height, rows);
  r.rgba.resize(std::size_t{r.width} * r.kept * 4);
  r.rowPointers.resize(r.kept);
  for (uint32_t y = 0; y < r.kept; ++y) r.rowPointers[y] = r.rgba.data() + std::size_t{y} * r.width * 4;
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < r.kept; ++y) png_read_row(r.png, r.rowPointers[y], nullptr);
  return true;
}

}  // namespace

zoxel::Outcome<RgbImage> ReadPng(std::span<const uint8_t> file, uint32_t rows) {
  PngRead r;
  r.file = file;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
  if (r.png) r.info = png_create_info_struct(r.png);
  if (!r.png || !r.info) return zoxel::Failure{"ERROR: Couldn't read the PNG picture: out of memory"};
  if (!Decode(r, rows)) return zoxel::Failure{"ERROR: Couldn't read the PNG picture: " + r.why};
  RgbImage image{static_cast<int>(r.width),
                 static_cast<int>(r.kept),
                 std::vector<uint8_t>(std::size_t{r.width} * r.kept * 3),
                 {r.width, r.height}};
  for (std::size_t i = 0, n = std::size_t{r.width} * r.kept; i < n; ++i) {
    const uint8_t* p = r.rgba.data() + i * 4;
    for (std::size_t c = 0; c < 3; ++c) image.rgb[i * 3 + c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
  }
  return image;
}

}  // namespace pcxtext
