#include "pcxtext/jpeg_reader.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <string>
#include <vector>

#include "pcxtext/picture_fit.h"

namespace pcxtext {

namespace {

// Everything the decoder touches lives here, outside the frame that the
// error handler jumps back to.
struct JpegRead {
  jpeg_decompress_struct Cinfo{};
  jpeg_error_mgr Err{};
  std::jmp_buf Jump{};
  bool Created = false;
  std::string Why;
  RgbImage Image;
  std::vector<uint8_t> Row;  // one decoded row (four bytes a pixel for CMYK)

  ~JpegRead() {
    if (Created) jpeg_destroy_decompress(&Cinfo);
  }
};

void OnError(j_common_ptr cinfo) {
  // The error manager is the first thing the handler can reach.
  auto* r = static_cast<JpegRead*>(cinfo->client_data);
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  r->Why = message;
  std::longjmp(r->Jump, 1);
}

void OnMessage(j_common_ptr, int) {}  // warnings and traces are not shown

// The smallest of 1/8, 2/8, ... 8/8 that leaves the picture no smaller than asked.
unsigned ScaleFor(uint32_t size, uint32_t atLeast) {
  for (unsigned num = 1; num < 8; ++num)
    if ((uint64_t{size} * num + 7) / 8 >= atLeast) return num;
  return 8;
}

// The decoding proper; false with r.why set when the library gave up.
// Nothing here needs a destructor: a jump back leaves it all in `r`.
bool Decode(JpegRead& r, std::span<const uint8_t> file, const JpegRequest& q) {
  if (setjmp(r.Jump)) return false;
  jpeg_mem_src(&r.Cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&r.Cinfo, TRUE);
  const uint32_t width = r.Cinfo.image_width, height = r.Cinfo.image_height;
  r.Image.Full = {width, height};
  const bool cmyk = r.Cinfo.jpeg_color_space == JCS_CMYK || r.Cinfo.jpeg_color_space == JCS_YCCK;
  r.Cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (q.Fit) {
    const Box box = FitBox(width, height);
    r.Cinfo.scale_num = std::max(ScaleFor(width, static_cast<uint32_t>(box.Width)),
                                 ScaleFor(height, static_cast<uint32_t>(box.Height)));
    r.Cinfo.scale_denom = 8;
  }
  jpeg_calc_output_dimensions(&r.Cinfo);
  const uint32_t w = r.Cinfo.output_width, h = r.Cinfo.output_height;
  if (uint64_t{w} * h > kMaxPixels) {
    r.Why = "too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return false;
  }
  jpeg_start_decompress(&r.Cinfo);
  const uint32_t kept = std::min(h, q.Rows);
  r.Image.Width = static_cast<int>(w);
  r.Image.Height = static_cast<int>(kept);
  r.Image.Rgb.resize(std::size_t{w} * kept * 3);
  r.Row.resize(std::size_t{w} * static_cast<std::size_t>(r.Cinfo.output_components));
  while (r.Cinfo.output_scanline < kept) {
    const uint32_t y = r.Cinfo.output_scanline;
    JSAMPROW rows[1] = {cmyk ? r.Row.data() : r.Image.Row(static_cast<int>(y))};
    if (jpeg_read_scanlines(&r.Cinfo, rows, 1) != 1) break;
    if (cmyk) {
      // Adobe's CMYK is stored inverted: each component times K is the light.
      uint8_t* out = r.Image.Row(static_cast<int>(y));
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = r.Row.data() + std::size_t{x} * 4;
        for (std::size_t c = 0; c < 3; ++c) out[x * 3 + c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
      }
    }
  }
  // Rows the file ends before stay black; the rest of the picture is not decoded.
  if (kept < h) jpeg_abort_decompress(&r.Cinfo);
  else jpeg_finish_decompress(&r.Cinfo);
  return true;
}

}  // namespace

zoxel::Outcome<RgbImage> ReadJpeg(std::span<const uint8_t> file, const JpegRequest& request) {
  JpegRead r;
  r.Cinfo.err = jpeg_std_error(&r.Err);
  r.Err.error_exit = OnError;
  r.Err.emit_message = OnMessage;
  r.Cinfo.client_data = &r;
  if (setjmp(r.Jump)) return zoxel::Failure{"ERROR: Couldn't read the JPEG picture: " + r.Why};
  jpeg_create_decompress(&r.Cinfo);
  r.Created = true;
  if (!Decode(r, file, request)) return zoxel::Failure{"ERROR: Couldn't read the JPEG picture: " + r.Why};
  return std::move(r.Image);
}

}  // namespace pcxtext
