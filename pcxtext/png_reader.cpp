#include "pcxtext/png_reader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

namespace pcxtext {

namespace {

// Everything the decoder touches lives here, outside the frame that
// libpng's error handler jumps back to.
struct PngRead {
  std::span<const uint8_t> File;
  std::size_t Pos = 0;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  std::string Why;
  std::vector<uint8_t> Rgba;  // 4 bytes a pixel
  std::vector<png_bytep> RowPointers;
  uint32_t Width = 0, Height = 0, Kept = 0;

  ~PngRead() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

void OnError(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  r->Why = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  if (r->File.size() - r->Pos < n) png_error(png, "the file ends before the picture");
  std::copy_n(r->File.data() + r->Pos, n, out);
  r->Pos += n;
}

// The decoding proper; false with r.why set when libpng gave up. Nothing
// here needs a destructor: a jump back leaves it all in `r`.
bool Decode(PngRead& r, uint32_t rows) {
  if (setjmp(png_jmpbuf(r.Png))) return false;
  png_set_read_fn(r.Png, &r, ReadBytes);
  png_read_info(r.Png, r.Info);
  r.Width = png_get_image_width(r.Png, r.Info);
  r.Height = png_get_image_height(r.Png, r.Info);
  if (uint64_t{r.Width} * r.Height > kMaxPixels) {
    r.Why = "too large: " + std::to_string(r.Width) + " x " + std::to_string(r.Height) + " pixels";
    return false;
  }
  // Every kind of PNG as 8-bit RGBA.
  png_set_expand(r.Png);
  png_set_scale_16(r.Png);
  png_set_gray_to_rgb(r.Png);
  png_set_add_alpha(r.Png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(r.Png);
  png_read_update_info(r.Png, r.Info);
  // An interlaced picture comes in passes over all of it; any other one
  // row by row from the top.
  r.Kept = passes > 1 ? r.Height : std::min(r.Height, rows);
  r.Rgba.resize(std::size_t{r.Width} * r.Kept * 4);
  r.RowPointers.resize(r.Kept);
  for (uint32_t y = 0; y < r.Kept; ++y) r.RowPointers[y] = r.Rgba.data() + std::size_t{y} * r.Width * 4;
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < r.Kept; ++y) png_read_row(r.Png, r.RowPointers[y], nullptr);
  return true;
}

}  // namespace

zoxel::Outcome<RgbImage> ReadPng(std::span<const uint8_t> file, uint32_t rows) {
  PngRead r;
  r.File = file;
  r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
  if (r.Png) r.Info = png_create_info_struct(r.Png);
  if (!r.Png || !r.Info) return zoxel::Failure{"ERROR: Couldn't read the PNG picture: out of memory"};
  if (!Decode(r, rows)) return zoxel::Failure{"ERROR: Couldn't read the PNG picture: " + r.Why};
  RgbImage image{static_cast<int>(r.Width),
                 static_cast<int>(r.Kept),
                 std::vector<uint8_t>(std::size_t{r.Width} * r.Kept * 3),
                 {r.Width, r.Height}};
  for (std::size_t i = 0, n = std::size_t{r.Width} * r.Kept; i < n; ++i) {
    const uint8_t* p = r.Rgba.data() + i * 4;
    for (std::size_t c = 0; c < 3; ++c) image.Rgb[i * 3 + c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
  }
  return image;
}

}  // namespace pcxtext
