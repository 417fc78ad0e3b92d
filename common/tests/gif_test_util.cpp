/*
 * Makes repeatable sample pictures and splits a GIF file into its parts. The picture builders take
 * their colours from TestPalette and their pixels from generators with fixed or given seeds, so
 * equal arguments give equal pictures. ParseLayout works on file bytes alone and throws when the
 * structure it walks is cut short.
 */
#include "common/tests/gif_test_util.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace gif_test {

std::vector<uint8_t> TestPalette(int bits) {
  std::vector<uint8_t> p(3u << bits);
  // The cast wraps modulo 256; entry 0 is 11, 48, 85.
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + 11);
  return p;
}

Picture HeadingLike(int width, int height) {
  Picture pic{width, height, 4, TestPalette(4), std::vector<uint8_t>(static_cast<std::size_t>(width) * height)};
  std::mt19937 rng(1234);
  // Rounded up so that a partial cell at the right or bottom edge has its character too: width 9
  // gives 2 columns.
  const int cols = (width + 7) / 8, rows = (height + 15) / 16;
  std::vector<uint8_t> chars(static_cast<std::size_t>(cols) * rows), attrs(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const bool blank = rng() % 3 == 0;
    chars[i] = blank ? 0 : static_cast<uint8_t>(rng());
    // Every fourth row of cells, from the first, is 14 on 1; the others are 7 or 15 on 0.
    attrs[i] = static_cast<uint8_t>(i / cols % 4 == 0 ? 0x1E : 0x07 + (rng() % 2) * 0x08);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t cell = static_cast<std::size_t>(y / 16) * cols + x / 8;
      // A made-up glyph: the bits of the character mixed with the glyph row.
      const uint8_t glyph = static_cast<uint8_t>(chars[cell] * (y % 16 + 1) ^ (chars[cell] >> 3));
      // Ink appears only in rows 2 to 13 of a cell, so neighbouring rows of characters stay apart.
      // For attribute 0x1E an ink pixel becomes 14 and any other 1.
      const bool on = chars[cell] != 0 && (glyph >> (7 - x % 8) & 1) && y % 16 > 1 && y % 16 < 14;
      pic.Pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<uint8_t>(on ? attrs[cell] & 15 : attrs[cell] >> 4);
    }
  }
  return pic;
}

Picture PhotoLike(int width, int height) {
  Picture pic{width, height, 8, TestPalette(8), std::vector<uint8_t>(static_cast<std::size_t>(width) * height)};
  std::mt19937 rng(99);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Values over 255 wrap in the cast below, which still gives valid indexes into 256 colours.
      const int v = (x * 3 + y * 2) / 5 + static_cast<int>(rng() % 5) + ((x / 40 + y / 25) % 2) * 64;
      pic.Pixels[static_cast<std::size_t>(y) * width + x] = static_cast<uint8_t>(v);
    }
  }
  return pic;
}

Picture Noise(int width, int height, int bits, uint32_t seed) {
  Picture pic{width, height, bits, TestPalette(bits), std::vector<uint8_t>(static_cast<std::size_t>(width) * height)};
  std::mt19937 rng(seed);
  // The mask keeps indexes inside the palette: 4 bits allow 0 to 15.
  for (auto& p : pic.Pixels) p = static_cast<uint8_t>(rng() & ((1u << bits) - 1));
  return pic;
}

GifLayout ParseLayout(const std::vector<uint8_t>& f) {
  GifLayout l;
  std::size_t pos = 13;
  if (f.size() < 13) throw std::runtime_error("short GIF");
  // The low three bits give the global palette's size: 3 means 16 colours, so 48 bytes are
  // skipped.
  if (f[10] & 0x80) pos += 3u << ((f[10] & 7) + 1);
  // Eleven bytes are the image descriptor's ten and the code size after it. The walk goes straight
  // on to the sub-blocks, so it expects an image without a local palette.
  if (pos + 11 > f.size() || f[pos] != ',') throw std::runtime_error("no image descriptor");
  pos += 10;
  l.CodeSize = f[pos++];
  l.DataStart = pos;
  for (;;) {
    if (pos >= f.size()) throw std::runtime_error("no terminator");
    const int n = f[pos++];
    l.BlockLengths.push_back(n);
    if (n == 0) break;
    if (pos + n > f.size()) throw std::runtime_error("cut sub-block");
    l.Data.insert(l.Data.end(), f.begin() + static_cast<std::ptrdiff_t>(pos),
                  f.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  }
  // This is the offset just behind the terminator and may equal the file's size, as the trailer
  // byte itself is not looked at.
  l.TrailerPos = pos;
  return l;
}

}  // namespace gif_test
