/*
 * Works out which pixels the screen gets from a decoded picture. OntoScreen either copies the top
 * left corner or asks FitBox for a size and has Resample fill it. Resample builds a table of
 * filter weights for each axis with MakeTaps, then applies the two tables in two passes, rounding
 * to bytes only at the end. The picture's size in its file travels along in Full.
 */
#include "pcxtext/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pcxtext {

namespace {

// A screen pixel is 6/5 as tall as it is wide: 320 x 200 shown 4:3.
constexpr double kPixelHeight = 6.0 / 5.0;

double Lanczos3(double x) {
  x = std::abs(x);
  // The limit at 0 is 1, but the formula below would divide 0 by 0 there.
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// For each output position the first source index and the weights of the
// source pixels from there on (summing to 1).
struct Taps {
  std::vector<int> First;
  std::vector<int> Count;
  std::vector<float> Weights;  // `width` floats for each output position
  int Width = 0;
};

// Pixel centres lie at halves, hence the 0.5 terms. From 640 to 320, scale is 2, support 6 and
// Width 13; output 0 has its centre at 0.5, so it would reach from -5 to 6, and the edge cuts that
// to sources 0 to 6.
Taps MakeTaps(int from, int to) {
  Taps t;
  const double scale = static_cast<double>(from) / to;
  const double stretch = std::max(1.0, scale);  // the filter widened when shrinking
  const double support = 3.0 * stretch;
  t.Width = static_cast<int>(std::ceil(support)) * 2 + 1;
  t.First.resize(static_cast<std::size_t>(to));
  t.Count.resize(static_cast<std::size_t>(to));
  t.Weights.assign(static_cast<std::size_t>(to) * static_cast<std::size_t>(t.Width), 0.0f);
  for (int o = 0; o < to; ++o) {
    const double centre = (o + 0.5) * scale - 0.5;
    int lo = static_cast<int>(std::ceil(centre - support));
    int hi = static_cast<int>(std::floor(centre + support));
    lo = std::max(lo, 0);
    hi = std::min(hi, from - 1);
    hi = std::min(hi, lo + t.Width - 1);
    double sum = 0;
    float* w = t.Weights.data() + static_cast<std::size_t>(o) * static_cast<std::size_t>(t.Width);
    for (int s = lo; s <= hi; ++s) sum += w[s - lo] = static_cast<float>(Lanczos3((s - centre) / stretch));
    // Sources cut off at an edge leave a sum other than 1, which would change the brightness
    // there.
    if (sum != 0)
      for (int k = 0; k <= hi - lo; ++k) w[k] = static_cast<float>(w[k] / sum);
    t.First[static_cast<std::size_t>(o)] = lo;
    t.Count[static_cast<std::size_t>(o)] = hi - lo + 1;
  }
  return t;
}

// The filter has negative weights, so sharp edges can overshoot the range 0 to 255; the clamp must
// come before the cast, which would wrap.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

Box FitBox(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return {0, 0};
  // Full width first; where that is too tall, full height.
  const double aspect = static_cast<double>(width) / height;
  // A 640 x 480 picture gives 320 / 1.333 / 1.2 = 200 and fills the screen; a square one gives
  // 267, too tall, and becomes 200 * 1.2 = 240 wide by 200 high.
  Box b{pc::kGfxWidth, static_cast<int>(std::lround(pc::kGfxWidth / aspect / kPixelHeight))};
  if (b.Height > pc::kGfxHeight)
    b = {static_cast<int>(std::lround(pc::kGfxHeight * kPixelHeight * aspect)), pc::kGfxHeight};
  // A very long strip would round to nothing: 10000 x 1 gives a height of 0.03, raised here to 1.
  b.Width = std::clamp(b.Width, 1, pc::kGfxWidth);
  b.Height = std::clamp(b.Height, 1, pc::kGfxHeight);
  return b;
}

RgbImage Resample(const RgbImage& picture, int width, int height) {
  // Across first, into rows of floats, then down.
  const Taps across = MakeTaps(picture.Width, width);
  const Taps down = MakeTaps(picture.Height, height);
  const std::size_t rowFloats = static_cast<std::size_t>(width) * 3;
  std::vector<float> mid(static_cast<std::size_t>(picture.Height) * rowFloats);
  for (int y = 0; y < picture.Height; ++y) {
    const uint8_t* src = picture.Row(y);
    float* out = mid.data() + static_cast<std::size_t>(y) * rowFloats;
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(x);
      const float* w = across.Weights.data() + i * static_cast<std::size_t>(across.Width);
      const uint8_t* p = src + static_cast<std::size_t>(across.First[i]) * 3;
      float r = 0, g = 0, b = 0;
      for (int k = 0; k < across.Count[i]; ++k, p += 3) {
        r += w[k] * p[0];
        g += w[k] * p[1];
        b += w[k] * p[2];
      }
      out[i * 3] = r;
      out[i * 3 + 1] = g;
      out[i * 3 + 2] = b;
    }
  }
  RgbImage result{width, height, std::vector<uint8_t>(rowFloats * static_cast<std::size_t>(height)), picture.Full};
  std::vector<float> acc(rowFloats);
  for (int y = 0; y < height; ++y) {
    const std::size_t j = static_cast<std::size_t>(y);
    const float* w = down.Weights.data() + j * static_cast<std::size_t>(down.Width);
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int k = 0; k < down.Count[j]; ++k) {
      const float* row = mid.data() + static_cast<std::size_t>(down.First[j] + k) * rowFloats;
      for (std::size_t i = 0; i < rowFloats; ++i) acc[i] += w[k] * row[i];
    }
    uint8_t* out = result.Row(y);
    for (std::size_t i = 0; i < rowFloats; ++i) out[i] = ToByte(acc[i]);
  }
  return result;
}

Placed OntoScreen(const RgbImage& picture, bool fit) {
  if (picture.Width <= 0 || picture.Height <= 0) return {};
  if (fit) {
    // The shape is taken from the file's size, since the decoded copy may have been reduced on the
    // way.
    const Box box = FitBox(picture.Full.Width, picture.Full.Height);
    return {Resample(picture, box.Width, box.Height), (pc::kGfxWidth - box.Width) / 2,
            (pc::kGfxHeight - box.Height) / 2};
  }
  if (picture.Width <= pc::kGfxWidth && picture.Height <= pc::kGfxHeight) return {picture, 0, 0};
  // Each axis is cut on its own: 640 x 100 becomes 320 x 100, and the rows below are left to the
  // caller.
  const int w = std::min(picture.Width, pc::kGfxWidth), h = std::min(picture.Height, pc::kGfxHeight);
  Placed p{{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3), picture.Full}};
  for (int y = 0; y < h; ++y) std::copy_n(picture.Row(y), static_cast<std::size_t>(w) * 3, p.Shown.Row(y));
  return p;
}

}  // namespace pcxtext
