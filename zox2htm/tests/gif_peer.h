// Reads a GIF file back with giflib, an independent reader: the pictures the
// export writes must decode there to the same palette and pixels.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zox2htm::testing {

struct PeerGif {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  int imageCount = 0;
  std::vector<uint8_t> palette;  // red, green, blue per global entry
  std::vector<uint8_t> pixels;   // the first image, row by row
};

inline PeerGif ReadWithGiflib(const std::string& name) {
  PeerGif out;
  int err = 0;
  GifFileType* g = DGifOpenFileName(name.c_str(), &err);
  if (!g) {
    out.error = GifErrorString(err);
    return out;
  }
  if (DGifSlurp(g) != GIF_OK) {
    out.error = GifErrorString(g->Error);
    DGifCloseFile(g, &err);
    return out;
  }
  out.width = g->SWidth;
  out.height = g->SHeight;
  out.imageCount = g->ImageCount;
  if (g->SColorMap) {
    for (int i = 0; i < g->SColorMap->ColorCount; ++i) {
      out.palette.push_back(g->SColorMap->Colors[i].Red);
      out.palette.push_back(g->SColorMap->Colors[i].Green);
      out.palette.push_back(g->SColorMap->Colors[i].Blue);
    }
  }
  if (g->ImageCount > 0) {
    const SavedImage& img = g->SavedImages[0];
    const std::size_t n = static_cast<std::size_t>(img.ImageDesc.Width) * img.ImageDesc.Height;
    out.pixels.assign(img.RasterBits, img.RasterBits + n);
  }
  out.ok = true;
  DGifCloseFile(g, &err);
  return out;
}

}  // namespace zox2htm::testing
