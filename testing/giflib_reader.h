// Reads a GIF file back with giflib, an independent reader: the pictures our
// GIF writer makes must decode there to the same palette and pixels.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zoxel::testing {

// What giflib sees in a GIF file.
struct GiflibPicture {
  bool Ok = false;
  std::string Error;
  int Width = 0, Height = 0, ColorCount = 0, ImageCount = 0;
  std::vector<uint8_t> Palette;  // red, green, blue per global entry
  std::vector<uint8_t> Pixels;   // the first image, row by row
};

// The picture in an opened giflib handle, which it closes.
inline GiflibPicture SlurpWithGiflib(GifFileType* gif) {
  GiflibPicture out;
  int err = 0;
  if (DGifSlurp(gif) != GIF_OK) {
    out.Error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &err);
    return out;
  }
  out.Width = gif->SWidth;
  out.Height = gif->SHeight;
  out.ImageCount = gif->ImageCount;
  if (gif->SColorMap != nullptr) {
    out.ColorCount = gif->SColorMap->ColorCount;
    for (int i = 0; i < out.ColorCount; ++i) {
      out.Palette.push_back(gif->SColorMap->Colors[i].Red);
      out.Palette.push_back(gif->SColorMap->Colors[i].Green);
      out.Palette.push_back(gif->SColorMap->Colors[i].Blue);
    }
  }
  if (gif->ImageCount > 0) {
    const SavedImage& img = gif->SavedImages[0];
    const std::size_t n = static_cast<std::size_t>(img.ImageDesc.Width) * img.ImageDesc.Height;
    out.Pixels.assign(img.RasterBits, img.RasterBits + n);
  }
  out.Ok = true;
  DGifCloseFile(gif, &err);
  return out;
}

inline GiflibPicture ReadWithGiflib(const std::string& path) {
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (gif == nullptr) {
    GiflibPicture out;
    out.Error = GifErrorString(err);
    return out;
  }
  return SlurpWithGiflib(gif);
}

// A GIF file held in memory (a picture cut out of a larger file).
inline GiflibPicture ReadWithGiflib(const std::vector<uint8_t>& file) {
  struct Source {
    const std::vector<uint8_t>* Bytes;
    std::size_t Pos;
  } source{&file, 0};
  auto read = [](GifFileType* g, GifByteType* buf, int n) -> int {
    auto* s = static_cast<Source*>(g->UserData);
    const std::size_t got = std::min<std::size_t>(static_cast<std::size_t>(n), s->Bytes->size() - s->Pos);
    std::memcpy(buf, s->Bytes->data() + s->Pos, got);
    s->Pos += got;
    return static_cast<int>(got);
  };
  int err = 0;
  GifFileType* gif = DGifOpen(&source, read, &err);
  if (gif == nullptr) {
    GiflibPicture out;
    out.Error = GifErrorString(err);
    return out;
  }
  return SlurpWithGiflib(gif);
}

}  // namespace zoxel::testing
