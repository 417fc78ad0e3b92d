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
  uint16_t Value;
  uint8_t Bits;
  bool operator==(const Code&) const = default;
};

// The codes an image's pixels give, each with its width, as the encoder's
// rules state them: dictionary searched through child lists only.
inline std::vector<Code> EncodeCodes(const uint8_t* pixels, std::size_t n, int codeSize) {
  struct Entry {
    uint8_t Ch;
    int16_t Link, Child;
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
    int e = dict[prefix].Child, last = -1;
    while (e != -1 && dict[e].Ch != p) {
      last = e;
      e = dict[e].Link;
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
        dict[prefix].Child = static_cast<int16_t>(next);
      } else {
        dict[last].Link = static_cast<int16_t>(next);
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
    for (int b = 0; b < c.Bits; ++b, ++bit) {
      if (bit % 8 == 0) out.push_back(0);
      if (c.Value >> b & 1) out.back() |= static_cast<uint8_t>(1 << (bit % 8));
    }
  }
  return out;
}

// Data cut into sub-blocks whose lengths `len(i)` (1 to 255) gives for the
// i-th one, then the zero-length terminator.
inline std::vector<uint8_t> CutBlocks(const std::vector<uint8_t>& data, const std::function<int(std::size_t)>& len) {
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
inline std::vector<uint8_t> GifBytes(int width, int height, int bits, const uint8_t* palette, const uint8_t* pixels) {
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

// What a code stream decodes to by the reader's rules, from the bytes of its
// sub-blocks: the bytes of every string before the end code, the terminator
// or a refused code, the offset just behind the terminator, and whether the
// input ends before its terminator (the reader then stops with a read error;
// the bytes are those up to the cut).
struct Decoded {
  std::vector<uint8_t> Bytes;
  std::size_t EndPos = 0;
  bool Cut = false;
};

inline Decoded DecodeReference(const uint8_t* in, std::size_t size, int codeSize) {
  Decoded out;
  std::vector<uint8_t> data;
  std::size_t pos = 0;
  while (pos < size && in[pos] != 0) {
    if (in[pos] > size - pos - 1) out.Cut = true;
    const std::size_t n = in[pos] < size - pos - 1 ? in[pos] : size - pos - 1;
    data.insert(data.end(), in + pos + 1, in + pos + 1 + n);
    pos += 1 + n;
  }
  if (pos >= size) out.Cut = true;
  out.EndPos = pos < size ? pos + 1 : size;
  if (codeSize > 11) return out;
  std::size_t bit = 0;
  auto read = [&](int bits, int& code) {
    if (bit + bits > data.size() * 8) return false;
    code = 0;
    for (int b = 0; b < bits; ++b, ++bit) code |= (data[bit / 8] >> (bit % 8) & 1) << b;
    return true;
  };
  const int clear = 1 << codeSize;
  std::vector<std::vector<uint8_t>> dict;
  int bits = 0;
  auto reset = [&] {
    dict.clear();
    for (int i = 0; i < clear + 2; ++i) dict.push_back({static_cast<uint8_t>(i)});
    bits = codeSize + 1;
  };
  reset();
  bool fresh = true;
  std::vector<uint8_t> prev;
  for (;;) {
    int code = 0;
    if (!read(bits, code) || code == clear + 1) break;
    if (code == clear) {
      reset();
      fresh = true;
      continue;
    }
    const int next = static_cast<int>(dict.size());
    if (next >= 4096) break;
    if (fresh ? code >= clear : code > next) break;
    std::vector<uint8_t> s;
    if (code == next) {
      s = prev;
      s.push_back(prev[0]);
    } else {
      s = dict[static_cast<std::size_t>(code)];
    }
    out.Bytes.insert(out.Bytes.end(), s.begin(), s.end());
    if (!fresh) {
      std::vector<uint8_t> e = prev;
      e.push_back(s[0]);
      dict.push_back(e);
      const int n = static_cast<int>(dict.size());
      if (n >= (1 << bits)) ++bits;
      if (n >= 4096) --bits;
    }
    fresh = false;
    prev = s;
  }
  return out;
}

}  // namespace gif_ref
