/*
 * Brings a picture file onto the screen by one of two paths, chosen by the kind that KindOfFile
 * reports. PNG and JPEG files, and a PCX that is to be scaled, are decoded to RGB and handed to
 * Show, which places the picture, reduces its colours and writes frame and palette. An unscaled
 * PCX goes straight to the screen through ReadPcx. Failures come back as message text, which
 * LoadPictureOrExit turns into the error screen.
 */
#include "pcxtext/picture_loader.h"

#include <algorithm>
#include <vector>

#include "common/picture_signature.h"
#include "pcxtext/jpeg_reader.h"
#include "pcxtext/pcx_reader.h"
#include "pcxtext/picture_colours.h"
#include "pcxtext/picture_fit.h"
#include "pcxtext/png_reader.h"
#include "platform/console.h"
#include "platform/run_end.h"
#include "platform/runtime.h"

namespace pcxtext {

namespace {

// The whole file, or nothing when it cannot be opened.
bool ReadWhole(const std::string& name, std::vector<uint8_t>& bytes) {
  rt::File f;
  if (!f.TryOpen(name)) return false;
  bytes.resize(static_cast<std::size_t>(f.Size()));
  // The second resize drops the tail that a short read did not fill.
  bytes.resize(f.Read(bytes.data(), bytes.size()));
  f.Close();
  return true;
}

// A decoded picture onto the screen: cut or scaled, in 256 colours, black
// around it. Only the picture's own pixels count for its colours, so that
// no dithering spills into the black.
zoxel::Outcome<PictureSize> Show(pc::Machine& m, const RgbImage& picture, PcxPalette& palette, bool fit) {
  const Placed placed = OntoScreen(picture, fit);
  // Black takes one of the 256 colours only when some of the screen stays uncovered; a picture
  // that fills it has them all to itself.
  zoxel::Outcome<IndexedPicture> reduced = ReduceColours(placed.Shown, !placed.FillsScreen());
  if (!reduced) return zoxel::Failure{reduced.Why()};
  // Cleared only after the reduction succeeded, so a failure leaves the frame as it was. Without a
  // reserved black this index may be any colour, but then the picture covers every pixel.
  std::fill(m.Frame.begin(), m.Frame.end(), reduced->Black);
  const auto width = static_cast<std::size_t>(placed.Shown.Width);
  for (int y = 0; y < placed.Shown.Height; ++y)
    std::copy_n(reduced->Indices.begin() + static_cast<std::ptrdiff_t>(y * width), width,
                m.Frame.begin() + (placed.Top + y) * pc::kGfxWidth + placed.Left);
  ProgramPalette(m, reduced->Palette, palette);
  return picture.Full;
}

}  // namespace

zoxel::Outcome<PictureSize> LoadPicture(pc::Machine& m, const std::string& name, PcxPalette& palette,
                                        const LoadOptions& options) {
  const picture::Kind kind = picture::KindOfFile(name);
  if (kind == picture::Kind::kPng || kind == picture::Kind::kJpeg) {
    std::vector<uint8_t> file;
    if (!ReadWhole(name, file)) return zoxel::Failure{std::string(kMsgCannotOpen)};
    // Without --fit only the rows on the screen are decoded.
    const uint32_t rows = options.Fit ? UINT32_MAX : pc::kGfxHeight;
    zoxel::Outcome<RgbImage> picture =
        kind == picture::Kind::kPng ? ReadPng(file, rows) : ReadJpeg(file, {.Rows = rows, .Fit = options.Fit});
    if (!picture) return zoxel::Failure{picture.Why()};
    return Show(m, *picture, palette, options.Fit);
  }
  // Scaling needs the whole picture, so options.Rows plays no part here; it limits only the
  // unscaled PCX below.
  if (options.Fit) {
    zoxel::Outcome<RgbImage> picture = DecodePcx(name);
    if (!picture) return zoxel::Failure{picture.Why()};
    return Show(m, *picture, palette, true);
  }
  PictureSize size;
  const PcxFault fault = ReadPcx(m, name, palette, options.Rows, &size);
  // The name in the messages in its own letters: they are code page text.
  const std::string shown = con::CodePageText(name);
  if (fault == PcxFault::kNotPcx && kind == picture::Kind::kGif)
    return zoxel::Failure{std::string(kMsgNotPcx) +
                          "\nIt is a GIF picture: give a PNG or JPEG picture, or make one with:\n  convert " + name +
                          " new.png"};
  if (fault != PcxFault::kNone) return zoxel::Failure{MessageFor(fault, shown)};
  return size;
}

PictureSize LoadPictureOrExit(pc::Machine& m, const std::string& name, PcxPalette& palette, bool fit) {
  zoxel::Outcome<PictureSize> loaded = LoadPicture(m, name, palette, {.Fit = fit});
  // ShowErrorAndExit does not return, so the dereference below is reached only with a loaded
  // picture.
  if (!loaded) ShowErrorAndExit(m, loaded.Why(), 1, rt::FileFault(name, loaded.Why()));
  return *loaded;
}

std::string CutNote(const std::string& name, PictureSize size, bool fit) {
  // Expects the size in the file, as LoadPicture returns it, not that of the cut picture. One side
  // over the limit is enough: 320 x 240 gets the note, 320 x 200 does not.
  if (fit || (size.Width <= pc::kGfxWidth && size.Height <= pc::kGfxHeight)) return {};
  return con::CodePageText(name) + ": " + std::to_string(size.Width) + " x " + std::to_string(size.Height) +
         " pixels, larger than the 320 x 200 screen: only its top left corner is shown; --fit scales the whole "
         "picture into the screen.";
}

}  // namespace pcxtext
