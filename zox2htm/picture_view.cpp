#include "zox2htm/picture_view.h"

#include <algorithm>
#include <span>

#include "common/bytes.h"
#include "common/gif.h"
#include "platform/runtime.h"

namespace zox2htm {

namespace {

constexpr std::size_t kMaxPictureBytes = 64u << 20;  // more is no picture of an issue
constexpr uint64_t kMaxPixels = 16u << 20;
constexpr std::size_t kScreenDescriptor = 13;  // signature, size, flags, background, aspect
constexpr std::size_t kImageDescriptor = 10;

// Reads the colour table of 2^(bits+1) entries at `at` into `rgb`.
bool ColourTable(const std::vector<uint8_t>& b, std::size_t& at, uint8_t flags, std::array<uint8_t, 768>& rgb) {
  const std::size_t n = 3u << ((flags & 7) + 1);
  if (at + n > b.size()) return false;
  rgb.fill(0);
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), n, rgb.begin());
  at += n;
  return true;
}

// Skips the data sub-blocks at `at`, up to and past their terminator.
bool SkipSubBlocks(const std::vector<uint8_t>& b, std::size_t& at) {
  while (at < b.size()) {
    const uint8_t n = b[at++];
    if (n == 0) return true;
    at += n;
  }
  return false;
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

std::optional<pc::Picture> DecodeGif(const std::vector<uint8_t>& b, std::string& why) {
  why = "no GIF picture";
  if (b.size() < kScreenDescriptor) return std::nullopt;
  pc::Picture p;
  std::size_t at = kScreenDescriptor;
  const uint8_t screenFlags = b[10];
  if ((screenFlags & 0x80) && !ColourTable(b, at, screenFlags, p.rgb)) return std::nullopt;
  while (at < b.size()) {
    const uint8_t block = b[at++];
    if (block == gif::kExtensionIntroducer) {
      ++at;  // the label
      if (!SkipSubBlocks(b, at)) return std::nullopt;
      continue;
    }
    if (block != gif::kImageSeparator) return std::nullopt;  // the trailer before any image, or no block at all
    if (at + kImageDescriptor - 1 > b.size()) return std::nullopt;
    p.width = le::Get16(&b[at + 4]);
    p.height = le::Get16(&b[at + 6]);
    const uint8_t flags = b[at + 8];
    at += kImageDescriptor - 1;
    if ((flags & 0x80) && !ColourTable(b, at, flags, p.rgb)) return std::nullopt;
    if (p.width == 0 || p.height == 0 ||
        static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height) > kMaxPixels) {
      why = "a picture of " + std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels";
      return std::nullopt;
    }
    if (at >= b.size()) return std::nullopt;
    const uint8_t codeSize = b[at++];
    p.pixels.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 0);
    bool whole = true;
    gif::LzwCoder lzw;
    lzw.InitDecoder(codeSize, std::span<const uint8_t>(b).subspan(at));
    for (int y : RowOrder(p.height, (flags & 0x40) != 0)) {
      whole = lzw.ReadBytes(p.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width),
                            static_cast<std::size_t>(p.width));
      if (!whole) break;  // the code stream ended early, ran past the bytes or was refused
    }
    if (!whole) {
      why = "the picture's data is broken or cut short";
      return std::nullopt;
    }
    return p;
  }
  return std::nullopt;
}

std::optional<pc::Picture> LoadSectionPicture(const State& s, const std::string& name, std::string& why) {
  const PictureSection section = s.Index.Picture(name);
  if (!section.found) {
    why = "no picture section $" + name;
    return std::nullopt;
  }
  rt::File data;
  if (s.WithoutPictures || s.DataName.empty() || !data.TryOpen(s.DataName)) {
    why = "the picture data file \"" + s.DataName + "\" cannot be opened";
    return std::nullopt;
  }
  const uint64_t size = data.Size();
  const uint64_t start = static_cast<uint64_t>(std::max<int64_t>(section.start, 0));
  std::optional<uint64_t> end;
  if (section.end && *section.end > section.start) end = std::min<uint64_t>(static_cast<uint64_t>(*section.end), size);
  else
    end = gif::FindGifEnd(
        [&data](uint64_t pos, uint8_t* buf, std::size_t n) {
          data.Seek(pos);
          return data.Read(buf, n);
        },
        size, start);
  if (!end || *end <= start || start >= size || *end - start > kMaxPictureBytes) {
    why = "no GIF picture at offset " + std::to_string(section.start) + " of " + s.DataName;
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(*end - start));
  data.Seek(start);
  bytes.resize(data.Read(bytes.data(), bytes.size()));
  data.Close();
  std::optional<pc::Picture> p = DecodeGif(bytes, why);
  if (!p) why += " at offset " + std::to_string(section.start) + " of " + s.DataName;
  return p;
}

bool ShowPictureOf(State& s, pc::Machine& m, const std::string& target) {
  if (!s.Index.Picture(target).found) return false;
  std::string why;
  std::optional<pc::Picture> picture;
  try {
    picture = LoadSectionPicture(s, target, why);
  } catch (const rt::RuntimeError& e) {
    why = e.reason.empty() ? "read error" : e.reason;  // a read error of the data file
  }
  if (!picture) {
    s.StatusNote = target + ": " + why;
    return false;
  }
  s.StatusNote = target + ": " + std::to_string(picture->width) + " x " + std::to_string(picture->height) +
                 ", any key or button goes back";
  m.ViewPicture(*picture);
  s.StatusNote.clear();
  return true;
}

}  // namespace zox2htm
