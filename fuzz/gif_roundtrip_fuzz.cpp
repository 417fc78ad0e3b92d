// Arbitrary pixels through the GIF writer and back through the LZW reader.
// Input: width - 1 (one byte), bits (low 3 bits + 1), then the pixels; the
// height is what fits. The file must be byte for byte what the literal
// child-list rules give, and its code stream must read back to the pixels
// (their low bits) for code sizes 2 to 8.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tests/gif_reference.h"
#include "fuzz/fuzz_support.h"
#include "platform/gif_file.h"

namespace {

using fuzz::Check;
const std::string& ScratchFile() { return fuzz::ScratchFile("gif_roundtrip_fuzz"); }

// One writer object for every input, as a program keeps one for many files.
gif::GifFile& Writer() {
  static auto* g = new gif::GifFile;
  return *g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = data[0] + 1;
  const int bits = (data[1] & 7) + 1;
  const uint8_t* pixels = data + 2;
  const int height = static_cast<int>((size - 2) / width);
  if (height == 0) return 0;
  std::vector<uint8_t> palette(3u << bits);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);

  gif::GifFile& g = Writer();
  Check(g.Create(ScratchFile(), static_cast<uint16_t>(width), static_cast<uint16_t>(height), static_cast<uint8_t>(bits),
                 true),
        "Create");
  g.SetPalette(palette.data());
  g.StartImage();
  Check(g.Ok, "StartImage");
  for (int y = 0; y < height; ++y) g.WriteRow(pixels + static_cast<std::size_t>(y) * width);
  g.EndImage();
  g.Done();
  Check(g.Ok, "Done");

  const std::vector<uint8_t> want = gif_ref::GifBytes(width, height, bits, palette.data(), pixels);
  rt::File in;
  in.Open(ScratchFile());
  std::vector<uint8_t> file(in.Size());
  in.ReadExact(file.data(), file.size());
  Check(file == want, "file bytes");

  // Code size 1 is outside GIF, and by the rules the reader widens its codes
  // one code later than the writer there: only the bytes are checked.
  if (bits == 1) return 0;
  const std::size_t dataStart = 13 + palette.size() + 10 + 1;
  in.Seek(dataStart);
  gif::LzwCoder lzw;
  gif::FileSource source(in);
  lzw.InitDecoder(static_cast<uint8_t>(bits), source);
  std::vector<uint8_t> row(static_cast<std::size_t>(width));
  const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
  for (int y = 0; y < height; ++y) {
    Check(lzw.ReadBytes(row.data(), row.size()), "row read");
    for (int x = 0; x < width; ++x) Check(row[x] == (pixels[static_cast<std::size_t>(y) * width + x] & mask), "pixel");
  }
  lzw.Done();
  Check(in.Pos() == file.size() - 1, "position after Done");
  return 0;
}
