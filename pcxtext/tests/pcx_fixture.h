// Small helpers for the pcxtext tests: PCX files made byte by byte, a
// scratch folder to run in, and a reader for the PNM pictures of the peer tools.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace pcxtext::test {

using Bytes = std::vector<uint8_t>;

// The fields of a PCX file that the tests vary.
struct PcxParts {
  uint8_t Manufacturer = 10;
  uint8_t BitsPerPixel = 8;
  uint8_t Planes = 1;
  uint16_t Xmin = 0, Ymin = 0, Xmax = 0, Ymax = 0;
  uint16_t BytesPerLine = 0;
  Bytes Data;                          // the pixel data as stored
  std::array<uint8_t, 768> Palette{};  // 8 bits per component
};

// Header, data, marker 12, palette.
Bytes PcxBytes(const PcxParts& p);

// Run-length codes of rows of `width` pixels padded with `pad` bytes of 0xEE
// each; runs never cross a row end.
Bytes EncodeRows(const Bytes& pixels, int width, int height, int pad = 0);

// A whole 256-colour file of a picture with its stored rows `width + pad` long.
Bytes PicturePcx(const Bytes& pixels, int width, int height, const std::array<uint8_t, 768>& palette, int pad = 0);

// A palette whose entry i is i, 255 - i, (i * 7) & 255 (distinct entries).
std::array<uint8_t, 768> RampPalette();

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  zoxel::testing::WriteFile(path, bytes);
}
using zoxel::testing::ReadBytes;

// A fresh folder, made the current one for the test's life.
class ScratchDir : public zoxel::testing::ScratchDir {
 public:
  ScratchDir() : zoxel::testing::ScratchDir("pcxtext-test", Enter::Yes) {}
};

// A binary PNM picture (P5 or P6) as RGB triples.
struct RgbPicture {
  int Width = 0, Height = 0;
  Bytes Rgb;
};
bool ParsePnm(const Bytes& file, RgbPicture& out);

// Runs a shell command; its exit status (-1 when it could not run).
int Shell(const std::string& command);
bool HaveCommand(const std::string& name);

}  // namespace pcxtext::test
