// Writes samples/zoxel6.dat, the picture data file of the sample issue: the
// pictures obr1.gif (a floppy disk) and obr2.gif (a screen), drawn here and
// encoded with our GIF writer, laid out as a data file's picture area: one
// after the other, each with the six filler bytes "ZoxPic" (the issue
// converter's PictureFiller) over its GIF signature. Prints each picture's
// name and offset, the numbers that the picture sections of the sample text
// (tools/make_sample_issue.py) carry.
//
// Rerun after changing this generator, from the repository root:
//   cmake --build <build dir> --target make_sample_pictures
//   <build dir>/zox2htm/make_sample_pictures samples/zoxel6.dat
// The output is deterministic; commit it (a test compares it with a fresh run).

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/font.h"
#include "common/palette.h"
#include "platform/gif_file.h"

namespace {

constexpr std::string_view kFiller = "ZoxPic";

struct Canvas {
  int W, H;
  std::vector<uint8_t> Px;
  Canvas(int width, int height, uint8_t fill)
      : W(width), H(height), Px(static_cast<std::size_t>(width) * height, fill) {}
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < W && y < H) Px[static_cast<std::size_t>(y) * W + x] = c;
  }
  void Rect(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  // Text through the 8 x 16 font, blank pixels left as they are.
  void Text(int x, int y, std::string_view s, uint8_t c) {
    for (std::size_t i = 0; i < s.size(); ++i)
      for (int gy = 0; gy < font::kGlyphHeight; ++gy) {
        const uint8_t bits = font::GlyphRow(static_cast<uint8_t>(s[i]), gy);
        for (int gx = 0; gx < 8; ++gx)
          if (bits & (0x80 >> gx)) Set(x + static_cast<int>(i) * 8 + gx, y + gy, c);
      }
  }
};

// Palette: the 16 text colours, then a grey ramp and a blue ramp of 64 each.
std::array<uint8_t, 768> MakePalette() {
  std::array<uint8_t, 768> pal = palette::ScaledHeadingPalette();
  for (int i = 0; i < 64; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 4);
    pal[(16 + i) * 3 + 0] = pal[(16 + i) * 3 + 1] = pal[(16 + i) * 3 + 2] = v;  // greys 16..79
    pal[(80 + i) * 3 + 0] = static_cast<uint8_t>(i);                            // blues 80..143
    pal[(80 + i) * 3 + 1] = static_cast<uint8_t>(i * 2);
    pal[(80 + i) * 3 + 2] = static_cast<uint8_t>(96 + i * 2);
  }
  return pal;
}

uint8_t Grey(int level) { return static_cast<uint8_t>(16 + (level < 0 ? 0 : level > 63 ? 63 : level)); }
uint8_t Blue(int level) { return static_cast<uint8_t>(80 + (level < 0 ? 0 : level > 63 ? 63 : level)); }

// A 3.5" floppy disk on a dark background.
Canvas Floppy() {
  Canvas c(160, 160, 0);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) c.Set(x, y, Grey((x + y) / 20));
  for (int y = 10; y < 150; ++y)  // the body, lit from the top left
    for (int x = 10; x < 150; ++x) c.Set(x, y, Blue(50 - (x + y - 20) / 8));
  for (int i = 0; i < 12; ++i) c.Set(149 - i, 10 + i, Grey(3));  // the cut corner
  c.Rect(138, 10, 150, 22, Grey(3));
  c.Rect(45, 10, 115, 55, Grey(44));  // the metal shutter
  for (int x = 45; x < 115; x += 6) c.Rect(x, 10, x + 1, 55, Grey(52));
  c.Rect(90, 16, 104, 48, Grey(20));  // its window
  c.Rect(28, 70, 132, 146, 15);       // the label
  for (int y = 108; y < 146; y += 10) c.Rect(34, y, 126, y + 1, 9);
  c.Text(48, 78, "Z\x95XEL 6", 4);    // ZÓXEL 6
  c.Text(40, 92, "uk\xA0zka", 1);     // ukázka
  c.Rect(16, 138, 22, 146, Grey(8));  // the write-protect hole
  return c;
}

// A monitor showing the viewer on its text screen.
Canvas Screen() {
  Canvas c(320, 240, Grey(10));
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) c.Set(x, y, Grey(8 + y / 16));
  c.Rect(20, 12, 300, 210, Grey(40));  // the case
  c.Rect(24, 16, 296, 206, Grey(48));
  c.Rect(36, 26, 284, 194, 0);  // the glass: 31 columns x 10 rows of text
  const char* rows[] = {
      "        Z\x95XEL 6                ",  // ZÓXEL 6
      "",
      " \xFE \xA9\xA0"
      "dky v barv\xA0"
      "ch",                              // řádky v barvách
      "   tla\x87\xA1tka a obr\xA0zky",  // tlačítka a obrázky
      "",
      "  \xB0\xB1\xB2\xDB\xDB\xB2\xB1\xB0  \xC9\xCD\xCD\xCD\xCD\xBB",
      "            \xBA ok \xBA",
      "            \xC8\xCD\xCD\xCD\xCD\xBC",
      " C:\\>zox2htm zoxel6.txt",
  };
  const uint8_t fg[] = {14, 0, 11, 10, 0, 12, 15, 15, 7};
  c.Rect(36, 26, 284, 42, 1);  // the title row on blue
  for (std::size_t r = 0; r < std::size(rows); ++r) c.Text(40, 26 + static_cast<int>(r) * 16, rows[r], fg[r]);
  c.Rect(132, 210, 188, 222, Grey(36));  // the stand
  c.Rect(100, 222, 220, 230, Grey(30));
  c.Rect(270, 198, 276, 202, 10);  // the power light
  return c;
}

std::string Encode(const Canvas& c, const std::array<uint8_t, 768>& pal, const std::filesystem::path& tmp) {
  if (!gif::WritePicture(tmp.string(), static_cast<uint16_t>(c.W), static_cast<uint16_t>(c.H), 8, pal.data(),
                         c.Px.data()))
    throw std::runtime_error("cannot write " + tmp.string());
  std::ifstream in(tmp, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();
  std::filesystem::remove(tmp);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_pictures OUTPUT.dat\n");
    return 2;
  }
  try {
    const std::filesystem::path out = argv[1];
    const std::filesystem::path tmp = out.string() + ".tmp.gif";
    const std::array<uint8_t, 768> pal = MakePalette();
    const std::pair<const char*, Canvas> pictures[] = {{"obr1.gif", Floppy()}, {"obr2.gif", Screen()}};
    std::string area;
    for (const auto& [name, canvas] : pictures) {
      std::string gifBytes = Encode(canvas, pal, tmp);
      std::printf("%s %zu\n", name, area.size());
      area += kFiller;
      area += gifBytes.substr(kFiller.size());
    }
    std::ofstream(out, std::ios::binary) << area;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
