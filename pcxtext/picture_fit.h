// A picture put on the 320 x 200 graphics screen: cut to its top left
// corner, as the screen holds it, or scaled into the screen whole (--fit).
// The screen is shown 4:3, so its pixels are a fifth taller than wide; a
// picture of square pixels, as today's pictures are, keeps its shape: a 4:3
// photo fills the screen, any other shape is centred on black.
#pragma once

#include "pcxtext/picture.h"

namespace pcxtext {

struct Box {
  int Width = 0, Height = 0;
};

// The screen pixels that a picture of `width` x `height` square pixels
// takes when scaled into the screen with its shape kept.
Box FitBox(uint32_t width, uint32_t height);

// The picture resampled to `width` x `height` with a Lanczos filter of
// three lobes (widened when shrinking, so that every source pixel counts).
RgbImage Resample(const RgbImage& picture, int width, int height);

// What of the picture the screen shows, and where: with `fit`, the picture
// scaled into FitBox and centred; without, its top left corner. The rest of
// the screen is black.
struct Placed {
  RgbImage Shown;
  int Left = 0, Top = 0;
  bool FillsScreen() const { return Shown.Width == pc::kGfxWidth && Shown.Height == pc::kGfxHeight; }
};
Placed OntoScreen(const RgbImage& picture, bool fit);

}  // namespace pcxtext
