// Shared pieces of the GIF unit's tests: sample pictures and an independent
// GIF reader (giflib); the scratch folder and whole-file helpers are testing/'s.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/giflib_reader.h"
#include "testing/scratch_dir.h"

namespace gif_test {

// A picture of palette indexes, row after row.
struct Picture {
  int Width = 0, Height = 0, Bits = 0;
  std::vector<uint8_t> Palette;  // 3 x 2^bits
  std::vector<uint8_t> Pixels;   // width x height
};

// Rows of 8 x 16 "glyphs" in 16 colours on coloured backgrounds, as a heading.
Picture HeadingLike(int width, int height);
// Smooth gradients with a little noise, in 256 colours.
Picture PhotoLike(int width, int height);
// Random indexes: nothing repeats, so the dictionary fills and resets often.
Picture Noise(int width, int height, int bits, uint32_t seed);
std::vector<uint8_t> TestPalette(int bits);

using zoxel::testing::GiflibPicture;
using zoxel::testing::ReadWithGiflib;

// The parts of a written GIF file, found by walking its structure.
struct GifLayout {
  std::size_t DataStart = 0;      // offset of the first sub-block's length byte
  std::vector<int> BlockLengths;  // lengths up to and including the 0
  std::vector<uint8_t> Data;      // the code stream, sub-blocks joined
  std::size_t TrailerPos = 0;
  uint8_t CodeSize = 0;
};
GifLayout ParseLayout(const std::vector<uint8_t>& file);

}  // namespace gif_test
