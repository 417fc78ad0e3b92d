#include "zox2htm/picture_view.h"

#include <algorithm>
#include <span>

#include "common/bytes.h"
#include "common/gif.h"
#include "platform/runtime.h"
#include "zox2htm/rip_pictures.h"

namespace zox2htm {

namespace {

constexpr std::size_t kMaxPictureBytes = 64u << 20;  // more is no picture of an issue
constexpr uint64_t kMaxPixels = 16u << 20;
constexpr std::size_t kScreenDescriptor = 13;  // signature, size, flags, background, aspect
constexpr std::size_t kImageDescriptor = 10;

// Copies the colour table of 2^(bits+1) entries at `at` (the walk has found
// it whole) into `rgb`.
void ColourTable(const std::vector<uint8_t>& b, std::size_t at, uint8_t flags, std::array<uint8_t, 768>& rgb) {
  const std::size_t n = 3u << ((flags & 7) + 1);
  rgb.fill(0);
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), n, rgb.begin());
}

// The row each decoded row goes to: an interlaced image comes in four passes.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

}  // namespace

zoxel::Outcome<pc::Picture> DecodeGif(const std::vector<uint8_t>& b) {
  const zoxel::Failure noPicture{"no GIF picture"};
  const std::optional<uint64_t> image = gif::FindFirstImage(b, 0);
  if (!image) return noPicture;  // the trailer before any image, or no block at all
  pc::Picture p;
  const uint8_t screenFlags = b[10];
  if (screenFlags & 0x80) ColourTable(b, kScreenDescriptor, screenFlags, p.Rgb);
  std::size_t at = static_cast<std::size_t>(*image);
  if (at + kImageDescriptor - 1 > b.size()) return noPicture;
  p.Width = le::Get16(&b[at + 4]);
  p.Height = le::Get16(&b[at + 6]);
  const uint8_t flags = b[at + 8];
  at += kImageDescriptor - 1;
  if (flags & 0x80) {
    if (at + (3u << ((flags & 7) + 1)) > b.size()) return noPicture;
    ColourTable(b, at, flags, p.Rgb);
    at += 3u << ((flags & 7) + 1);
  }
  if (p.Width == 0 || p.Height == 0 || static_cast<uint64_t>(p.Width) * static_cast<uint64_t>(p.Height) > kMaxPixels)
    return zoxel::Failure{"a picture of " + std::to_string(p.Width) + " x " + std::to_string(p.Height) + " pixels"};
  if (at >= b.size()) return noPicture;
  const uint8_t codeSize = b[at++];
  p.Pixels.assign(static_cast<std::size_t>(p.Width) * static_cast<std::size_t>(p.Height), 0);
  bool whole = true;
  gif::LzwCoder lzw;
  lzw.InitDecoder(codeSize, std::span<const uint8_t>(b).subspan(at));
  for (int y : RowOrder(p.Height, (flags & 0x40) != 0)) {
    whole = lzw.ReadBytes(p.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.Width),
                          static_cast<std::size_t>(p.Width));
    if (!whole) break;  // the code stream ended early, ran past the bytes or was refused
  }
  if (!whole) return zoxel::Failure{"the picture's data is broken or cut short"};
  return p;
}

zoxel::Outcome<pc::Picture> LoadSectionPicture(const State& s, const std::string& name) {
  const PictureSection section = s.Index.Picture(name);
  if (!section.Found) return zoxel::Failure{"no picture section $" + name};
  rt::File data;
  if (s.WithoutPictures || s.DataName.empty() || !data.TryOpen(s.DataName))
    return zoxel::Failure{"the picture data file \"" + s.DataName + "\" cannot be opened"};
  const std::string at = " at offset " + std::to_string(section.Start) + " of " + s.DataName;
  // Where the picture lies follows the export's rule; the view says only
  // that there is no picture there.
  const zoxel::Outcome<PictureSpan> span = LocatePicture(
      section,
      [&data](uint64_t pos, uint8_t* buf, std::size_t n) {
        data.Seek(pos);
        return data.Read(buf, n);
      },
      data.Size(), s.DataName);
  if (!span || span->end - span->start > kMaxPictureBytes) return zoxel::Failure{"no GIF picture" + at};
  std::vector<uint8_t> bytes(static_cast<std::size_t>(span->end - span->start));
  data.Seek(span->start);
  data.ReadExact(bytes.data(), bytes.size());
  data.Close();
  zoxel::Outcome<pc::Picture> p = DecodeGif(bytes);
  if (!p) return zoxel::Failure{p.Why() + at};
  return p;
}

bool ShowPictureOf(State& s, pc::Machine& m, const std::string& target) {
  if (!s.Index.Picture(target).Found) return false;
  std::optional<zoxel::Outcome<pc::Picture>> picture;
  try {
    picture = LoadSectionPicture(s, target);
  } catch (const rt::RuntimeError& e) {
    // A read error of the data file.
    picture = zoxel::Failure{e.reason.empty() ? "read error" : e.reason};
  }
  if (!*picture) {
    s.StatusNote = target + ": " + picture->Why();
    return false;
  }
  s.StatusNote = target + ": " + std::to_string((*picture)->Width) + " x " + std::to_string((*picture)->Height) +
                 ", any key or button goes back";
  m.ViewPicture(**picture);
  s.StatusNote.clear();
  return true;
}

}  // namespace zox2htm
