// A plain, literal rendering of the GIF unit's code stream rules (child and
// sibling lists, codes laid down one bit at a time) to check the real coder
// against, and small builders of hand-made code streams. Header-only, so that
// the fuzz targets can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gif_ref {

struct Code {
  uint16_t value;
  uint8_t bits;
  bool operator==(const Code&) const = default;
};

// The codes an image's pixels give, each with its width, as the encoder's
// rules state them: dictionary searched through child lists only.
inline std::vector<Code> EncodeCodes(const uint8_t* pixels, std::size_t n, int codeSize) {
  struct Entry {
    uint8_t ch;
    int16_t link, child;
  };
  std::vector<Entry> dict(4096);
  const int clear = 1 << codeSize;
  const int initBits = codeSize + 1;
  int next = 0, bits = 0, prefix = 0;
  auto reset = [&] {
    next = clear + 2;
    bits = initBits;
    for (int i = 0; i < clear; ++i) dict[i] = {static_cast<uint8_t>(i), -1, -1};
  };
  reset();
  std::vector<Code> out;
  auto put = [&](int code) { out.push_back({static_cast<uint16_t>(code), static_cast<uint8_t>(bits)}); };
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    const int p = pixels[i] & (clear - 1);
    if (first) {
      first = false;
      prefix = p;
      put(clear);
      continue;
    }
    int e = dict[prefix].child, last = -1;
    while (e != -1 && dict[e].ch != p) {
      last = e;
      e = dict[e].link;
    }
    if (e != -1) {
      prefix = e;
      continue;
    }
    put(prefix);
    if (next == 4096) {
      put(clear);
      reset();
    } else {
      dict[next] = {static_cast<uint8_t>(p), -1, -1};
      if (last == -1) {
        dict[prefix].child = static_cast<int16_t>(next);
      } else {
        dict[last].link = static_cast<int16_t>(next);
      }
      ++next;
      if (next > (1 << bits)) ++bits;
    }
    prefix = p;
  }
  put(prefix);
  put(clear + 1);
  return out;
}

// The codes as one bit string, least significant bit first, padded with 0
// bits to whole bytes.
inline std::vector<uint8_t> PackBits(const std::vector<Code>& codes) {
  std::vector<uint8_t> out;
  std::size_t bit = 0;
  for (const Code& c : codes) {
    for (int b = 0; b < c.bits; ++b, ++bit) {
      if (bit % 8 == 0) out.push_back(0);
      if (c.value >> b & 1) out.back() |= static_cast<uint8_t>(1 << (bit % 8));
    }
  }
  return out;
}

// Data cut into sub-blocks whose lengths `len(i)` (1 to 255) gives for the
// i-th one, then the zero-length terminator.
inline std::vector<uint8_t> CutBlocks(const std::vector<uint8_t>& data,
                                      const std::function<int(std::size_t)>& len) {
  std::vector<uint8_t> out;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < data.size(); ++i) {
    std::size_t n = static_cast<std::size_t>(len(i));
    if (n > data.size() - pos) n = data.size() - pos;
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  }
  out.push_back(0);
  return out;
}

inline std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data) {
  return CutBlocks(data, [](std::size_t) { return 254; });
}

// The whole GIF file the writer must produce.
inline std::vector<uint8_t> GifBytes(int width, int height, int bits, const uint8_t* palette,
                                     const uint8_t* pixels) {
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '7', 'a'};
  auto word = [&](int v) {
    f.push_back(static_cast<uint8_t>(v));
    f.push_back(static_cast<uint8_t>(v >> 8));
  };
  word(width);
  word(height);
  const int r = (bits - 1) & 7;
  f.push_back(static_cast<uint8_t>(0x80 | r << 4 | r));
  f.push_back(0);
  f.push_back(0);
  f.insert(f.end(), palette, palette + 3 * (1 << bits));
  f.push_back(',');
  word(0);
  word(0);
  word(width);
  word(height);
  f.push_back(0);
  f.push_back(static_cast<uint8_t>(bits));
  auto codes = EncodeCodes(pixels, static_cast<std::size_t>(width) * height, bits);
  auto blocks = SubBlocks(PackBits(codes));
  f.insert(f.end(), blocks.begin(), blocks.end());
  f.push_back(';');
  return f;
}

}  // namespace gif_ref
