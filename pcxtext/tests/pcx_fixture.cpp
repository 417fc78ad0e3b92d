/*
 * Builds PCX files in memory for the tests, and reads back what outside tools produce. A picture
 * goes through the row encoder into the parts of a file, which are then laid out as bytes; tests
 * that need odd headers or raw data fill in the parts themselves. The PNM parser and the shell
 * helpers serve the comparisons with other programs.
 */
#include "pcxtext/tests/pcx_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>

#include "common/bytes.h"

namespace pcxtext::test {

namespace fs = std::filesystem;

Bytes PcxBytes(const PcxParts& p) {
  Bytes b(128, 0);
  b[0] = p.Manufacturer;
  b[1] = 5;
  b[2] = 1;
  b[3] = p.BitsPerPixel;
  le::Put16(&b[4], p.Xmin);
  le::Put16(&b[6], p.Ymin);
  le::Put16(&b[8], p.Xmax);
  le::Put16(&b[10], p.Ymax);
  b[65] = p.Planes;
  le::Put16(&b[66], p.BytesPerLine);
  // The size is fixed before copying, so the palette can be placed from the end, where it takes
  // the last 768 bytes.
  b.resize(128 + p.Data.size() + 1 + 768);
  std::copy(p.Data.begin(), p.Data.end(), b.begin() + 128);
  b[128 + p.Data.size()] = 12;
  std::copy(p.Palette.begin(), p.Palette.end(), b.end() - 768);
  return b;
}

Bytes EncodeRows(const Bytes& pixels, int width, int height, int pad) {
  Bytes out;
  for (int y = 0; y < height; ++y) {
    // `pixels` must hold at least width * height bytes, since the rows are cut out by position.
    Bytes row(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    // The padding joins the row before encoding, so a last pixel of 0xEE shares its run.
    row.insert(row.end(), static_cast<std::size_t>(pad), 0xEE);
    for (std::size_t i = 0; i < row.size();) {
      std::size_t n = 1;
      while (i + n < row.size() && n < 63 && row[i + n] == row[i]) ++n;
      // A count has six bits, hence the limit of 63: 70 equal bytes become 0xFF v, 0xC7 v. A
      // single byte from 0xC0 up would read as a count itself, so 0xC5 is stored as 0xC1 0xC5.
      if (n > 1 || row[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
      out.push_back(row[i]);
      i += n;
    }
  }
  return out;
}

Bytes PicturePcx(const Bytes& pixels, int width, int height, const std::array<uint8_t, 768>& palette, int pad) {
  PcxParts p;
  // The corners are inclusive, so a width of 320 is stored as 319.
  p.Xmax = static_cast<uint16_t>(width - 1);
  p.Ymax = static_cast<uint16_t>(height - 1);
  p.BytesPerLine = static_cast<uint16_t>(width + pad);
  p.Data = EncodeRows(pixels, width, height, pad);
  p.Palette = palette;
  return PcxBytes(p);
}

std::array<uint8_t, 768> RampPalette() {
  std::array<uint8_t, 768> pal{};
  for (int i = 0; i < 256; ++i) {
    pal[static_cast<std::size_t>(i * 3)] = static_cast<uint8_t>(i);
    pal[static_cast<std::size_t>(i * 3 + 1)] = static_cast<uint8_t>(255 - i);
    pal[static_cast<std::size_t>(i * 3 + 2)] = static_cast<uint8_t>((i * 7) & 255);
  }
  return pal;
}

// Fields are stored as they are read, so after a false result `out` may hold a new size with old
// pixels.
bool ParsePnm(const Bytes& file, RgbPicture& out) {
  std::size_t pos = 0;
  auto skipSpace = [&] {
    while (pos < file.size()) {
      if (file[pos] == '#') {
        while (pos < file.size() && file[pos] != '\n') ++pos;
      } else if (std::isspace(file[pos])) {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto number = [&](int& v) {
    skipSpace();
    if (pos >= file.size() || !std::isdigit(file[pos])) return false;
    v = 0;
    while (pos < file.size() && std::isdigit(file[pos])) v = v * 10 + (file[pos++] - '0');
    return true;
  };
  if (file.size() < 2 || file[0] != 'P' || (file[1] != '5' && file[1] != '6')) return false;
  bool grey = file[1] == '5';
  pos = 2;
  int maxval = 0;
  // The numbers must be read in this order, as each call moves `pos` on. A maximum of 255 means
  // one byte per sample.
  if (!number(out.Width) || !number(out.Height) || !number(maxval) || maxval != 255) return false;
  // Skipping more would eat samples, since a value such as 10 or 32 also counts as white space.
  ++pos;  // the one white-space byte before the samples
  std::size_t samples = static_cast<std::size_t>(out.Width) * static_cast<std::size_t>(out.Height) * (grey ? 1 : 3);
  if (file.size() - pos < samples) return false;
  out.Rgb.clear();
  for (std::size_t i = 0; i < samples; ++i) {
    uint8_t v = file[pos + i];
    out.Rgb.push_back(v);
    // Grey samples are tripled so that callers can index P5 and P6 pictures alike.
    if (grey) {
      out.Rgb.push_back(v);
      out.Rgb.push_back(v);
    }
  }
  return true;
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  // A command ended by a signal gives -1 as well, but one the shell cannot find gives the shell's
  // own 127.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool HaveCommand(const std::string& name) { return Shell("command -v " + name + " >/dev/null 2>&1") == 0; }

}  // namespace pcxtext::test
