#include "pcxtext/picture_colours.h"

#include <libimagequant.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>

// libimagequant runs its loops through OpenMP.
extern "C" void omp_set_num_threads(int);

namespace pcxtext {

namespace {

uint32_t Key(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// The picture's own colours, in the order they first appear (black first
// with `withBlack`); false when there are more than 256.
bool ExactColours(const RgbImage& screen, bool withBlack, IndexedPicture& out) {
  std::unordered_map<uint32_t, uint8_t> index;
  index.reserve(512);
  if (withBlack) index.emplace(0, 0);
  const std::size_t n = static_cast<std::size_t>(screen.Width) * static_cast<std::size_t>(screen.Height);
  out.Indices.resize(n);
  uint32_t last = UINT32_MAX;
  uint8_t lastIndex = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t k = Key(screen.Rgb.data() + i * 3);
    if (k != last) {
      auto [at, added] = index.try_emplace(k, static_cast<uint8_t>(index.size()));
      if (added) {
        if (index.size() > 256) return false;
        std::copy_n(screen.Rgb.data() + i * 3, 3, out.Palette.data() + at->second * 3u);
      }
      last = k;
      lastIndex = at->second;
    }
    out.Indices[i] = lastIndex;
  }
  return true;
}

struct LiqFree {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
  void operator()(liq_image* i) const { liq_image_destroy(i); }
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

}  // namespace

zoxel::Outcome<IndexedPicture> ReduceColours(const RgbImage& screen, bool withBlack) {
  IndexedPicture out;
  if (ExactColours(screen, withBlack, out)) return out;

  const std::size_t n = static_cast<std::size_t>(screen.Width) * static_cast<std::size_t>(screen.Height);
  std::vector<uint8_t> rgba(n * 4, 0xFF);
  for (std::size_t i = 0; i < n; ++i) std::copy_n(screen.Rgb.data() + i * 3, 3, rgba.data() + i * 4);
  // One thread: on a screen of 64000 pixels the loops are short, and a team
  // of threads, which spin while they wait, took five times as long.
  omp_set_num_threads(1);
  std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
  if (!attr) return zoxel::Failure{"ERROR: Couldn't reduce the picture's colours: out of memory"};
  liq_set_max_colors(attr.get(), 256);
  std::unique_ptr<liq_image, LiqFree> image(
      liq_image_create_rgba(attr.get(), rgba.data(), screen.Width, screen.Height, 0));
  if (image && withBlack) liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 255});
  liq_result* result = nullptr;
  if (!image || liq_image_quantize(image.get(), attr.get(), &result) != LIQ_OK)
    return zoxel::Failure{"ERROR: Couldn't reduce the picture's colours to 256"};
  std::unique_ptr<liq_result, LiqFree> owned(result);
  liq_set_dithering_level(result, 1.0f);
  out.Indices.assign(n, 0);
  if (liq_write_remapped_image(result, image.get(), out.Indices.data(), n) != LIQ_OK)
    return zoxel::Failure{"ERROR: Couldn't reduce the picture's colours to 256"};
  const liq_palette* pal = liq_get_palette(result);
  out.Palette.fill(0);
  int darkest = INT32_MAX;
  for (unsigned i = 0; i < pal->count && i < 256; ++i) {
    const liq_color& c = pal->entries[i];
    out.Palette[i * 3] = c.r;
    out.Palette[i * 3 + 1] = c.g;
    out.Palette[i * 3 + 2] = c.b;
    // The fixed black is in the palette; the darkest entry stands in for it
    // should the library have moved it.
    if (c.r + c.g + c.b < darkest) {
      darkest = c.r + c.g + c.b;
      out.Black = static_cast<uint8_t>(i);
    }
  }
  return out;
}

}  // namespace pcxtext
